#!/usr/bin/env bash
# Sets up the machine, builds everything with the sanitizers, runs every test, then runs each
# fuzz target for a short bounded time (KORVANEL_FUZZ_SECONDS, default 30; 0 skips them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="${KORVANEL_TEST_BUILD_DIR:-$top/build/test}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANEL_SANITIZE=ON
cmake --build "$build"
# A test that hangs fails after ten minutes instead of holding the run for ctest's default 25.
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --stop-on-failure --timeout 600)
seconds="${KORVANEL_FUZZ_SECONDS:-30}"
if ((seconds > 0)); then
  "$top/scripts/fuzz.sh" --seconds "$seconds"
fi
