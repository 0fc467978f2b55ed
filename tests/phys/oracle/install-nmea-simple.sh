#!/usr/bin/env bash
# Installs nmea-simple from npm into <folder>/node_modules unless it is there already.
set -euo pipefail
folder=$1
[ -d "$folder/node_modules/nmea-simple" ] && exit 0
mkdir -p "$folder"
# Several test runs may install at once: one at a time.
exec 9>"$folder/.install.lock"
flock 9
[ -d "$folder/node_modules/nmea-simple" ] && exit 0
npm install --prefix "$folder" --no-audit --no-fund --silent nmea-simple@3.3.0 >/dev/null
