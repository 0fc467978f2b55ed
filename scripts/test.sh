#!/usr/bin/env bash
# Sets up the machine, builds everything with the sanitizers and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="${KORVANEL_TEST_BUILD_DIR:-$top/build/test}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANEL_SANITIZE=ON
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --stop-on-failure
