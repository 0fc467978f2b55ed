#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to each benchmark program.
# KORVANEL_JOBS limits the build's parallel jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANEL_BUILD_TESTS=OFF
cmake --build "$build" -j "${KORVANEL_JOBS:-$(nproc)}"
for b in "$build"/bench/*_bench; do "$b" "$@"; done
