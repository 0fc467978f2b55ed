#!/usr/bin/env bash
# Starts Velquist on the desktop: installs the packages that are missing, builds what is missing
# (a Release build of the engine and the program in build/run), then runs the program.
# KORVANEL_JOBS limits the build's parallel jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANEL_RUN_BUILD_DIR:-$top/build/run}"

# The package check is skipped while the package lists, the setup script and the machine are those of
# the last successful setup and the package database has not changed since: a fresh machine has no
# stamp and always runs it. The key is one process, so that a start costs what the program costs.
stamp=""
if [ -n "${XDG_CACHE_HOME:-}" ]; then
  stamp="$XDG_CACHE_HOME/korvanel/run-setup.stamp"
elif [ -n "${HOME:-}" ]; then
  stamp="$HOME/.cache/korvanel/run-setup.stamp"
fi
setup_key() { (cd "$top/scripts" && sha256sum setup.sh packages/*.txt /etc/machine-id 2>/dev/null) || true; }
if [ -z "$stamp" ] || [ ! -f "$stamp" ] || [ /var/lib/dpkg/status -nt "$stamp" ] ||
  [ "$(<"$stamp")" != "$(setup_key)" ]; then
  "$top/scripts/setup.sh"
  # Best effort: without a writable cache the check simply runs every time.
  if [ -n "$stamp" ]; then
    { mkdir -p "${stamp%/*}" && setup_key >"$stamp.$$" && mv -f "$stamp.$$" "$stamp"; } 2>/dev/null ||
      rm -f "$stamp.$$"
  fi
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANEL_BUILD_TESTS=OFF -DKORVANEL_BUILD_BENCHMARKS=OFF
fi
# Ninja itself, not through cmake: one process less on every start.
ninja -C "$build" -j "${KORVANEL_JOBS:-$(nproc)}" Velquist

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no desktop here (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
    "on a virtual one: xvfb-run -a $0 (scripts/setup.sh installs xvfb-run)" >&2
  exit 1
fi
exec "$build/apps/velquist/Velquist" "$@"
