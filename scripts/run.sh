#!/usr/bin/env bash
# Starts Velquist on the desktop: installs the packages that are missing, builds what is missing
# (a Release build of the engine and the program in build/run), then runs the program with this
# script's arguments. KORVANEL_JOBS limits the build's parallel jobs.
# Exit codes: 2 no desktop (said before anything is installed or built), 3 the package setup failed,
# 4 the build failed; otherwise Velquist's own (0 when its window was closed normally).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANEL_RUN_BUILD_DIR:-$top/build/run}"

# Minutes of building are wasted on a machine that cannot show the window: say so first.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no desktop here (neither DISPLAY nor WAYLAND_DISPLAY is set), so nothing was built;" \
    "on a virtual one: xvfb-run -a $0 (scripts/setup.sh installs xvfb-run)" >&2
  exit 2
fi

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
  "$top/scripts/setup.sh" || { echo "run.sh: the package setup failed" >&2; exit 3; }
  # Best effort: without a writable cache the check simply runs every time.
  if [ -n "$stamp" ]; then
    { mkdir -p "${stamp%/*}" && setup_key >"$stamp.$$" && mv -f "$stamp.$$" "$stamp"; } 2>/dev/null ||
      rm -f "$stamp.$$"
  fi
fi

build_failed() {
  echo "run.sh: the build in $build failed" >&2
  exit 4
}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANEL_BUILD_TESTS=OFF -DKORVANEL_BUILD_BENCHMARKS=OFF || build_failed
fi
# Ninja itself, not through cmake: one process less on every start.
ninja -C "$build" -j "${KORVANEL_JOBS:-$(nproc)}" Velquist || build_failed

exec "$build/apps/velquist/Velquist" "$@"
