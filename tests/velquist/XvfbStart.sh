#!/usr/bin/env bash
# Starts the real Velquist program on an Xvfb display, as a user would, and checks that its first
# window is mapped and stays up; the screenshot is kept beside the build for a look.
#   XvfbStart.sh <Velquist executable> <output folder>
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
export KORVANEL_REGISTRY_DIR="$out/registry"
rm -rf "$KORVANEL_REGISTRY_DIR"
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" & pid=$!
  for _ in $(seq 1 60); do
    sleep 0.5
    xwininfo -root -tree | grep -q "(\"Velquist\" \"Velquist\")" && break
  done
  sleep 1
  xwininfo -root -tree > "$2/windows.txt"
  import -window root "$2/first-window.png"
  kill -0 "$pid" || { echo "Velquist ended by itself" >&2; exit 1; }
  kill "$pid"; wait "$pid" || true
' start "$program" "$out"
grep -q '("Velquist" "Velquist")' "$out/windows.txt" || {
  echo "no Velquist window was mapped:" >&2
  cat "$out/windows.txt" >&2
  exit 1
}
