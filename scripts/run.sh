#!/usr/bin/env bash
# Starts Velquist on the desktop: installs the packages that are missing, builds what is missing
# (a Release build of the engine and the program in build/run), then runs the program.
# KORVANEL_JOBS limits the build's parallel jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANEL_RUN_BUILD_DIR:-$top/build/run}"

"$top/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANEL_BUILD_TESTS=OFF -DKORVANEL_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --target Velquist --parallel "${KORVANEL_JOBS:-$(nproc)}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no desktop here (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi
exec "$build/apps/velquist/Velquist" "$@"
