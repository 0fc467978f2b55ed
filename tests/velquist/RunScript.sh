#!/usr/bin/env bash
# scripts/run.sh with stand-ins for the setup, the build tools and Velquist: without a desktop it says
# so and ends with 2 before it installs or builds anything; with one, a failed build ends with 4 and
# otherwise Velquist gets the script's arguments and its exit code is the script's.
#   RunScript.sh <source folder> <work folder>
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tree/scripts" "$work/bin" "$work/build/apps/velquist" "$work/home"
cp "$src/scripts/run.sh" "$work/tree/scripts/run.sh"
log="$work/calls.txt"
stub() { # path, line to record, exit code
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit %s\n' "$2" "$log" "$3" >"$1"
  chmod +x "$1"
}
stub "$work/tree/scripts/setup.sh" setup 0
stub "$work/bin/cmake" cmake 0
stub "$work/build/apps/velquist/Velquist" velquist 7
touch "$work/build/build.ninja"

run() { # ninja's exit code, then the environment's changes
  local ninja=$1
  shift
  stub "$work/bin/ninja" ninja "$ninja"
  : >"$log"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CACHE_HOME HOME="$work/home" PATH="$work/bin:$PATH" \
    KORVANEL_RUN_BUILD_DIR="$work/build" "$@" bash "$work/tree/scripts/run.sh" -platform offscreen \
    2>"$work/stderr.txt"
  code=$?
  set -e
}
fail() {
  echo "$1" >&2
  echo "calls:" >&2
  cat "$log" >&2
  echo "stderr:" >&2
  cat "$work/stderr.txt" >&2
  exit 1
}

run 0
[ "$code" = 2 ] || fail "no desktop: exit code $code, not 2"
[ ! -s "$log" ] || fail "no desktop: something was set up or built before the script gave up"
grep -q "no desktop" "$work/stderr.txt" || fail "no desktop: the message does not say so"

run 0 DISPLAY=:99
[ "$code" = 7 ] || fail "desktop: exit code $code, not Velquist's 7"
grep -qx "velquist -platform offscreen" "$log" || fail "desktop: Velquist did not get the arguments"

run 1 WAYLAND_DISPLAY=wayland-0
[ "$code" = 4 ] || fail "failed build: exit code $code, not 4"
! grep -q velquist "$log" || fail "failed build: Velquist was started"
