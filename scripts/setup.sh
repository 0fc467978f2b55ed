#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, each only when it is missing.
# The lists live in scripts/packages/*.txt, one file per topic; '#' starts a comment.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t packages < <(sed 's/#.*//' "$here"/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Several builds on one machine may install at once: apt's own lock would refuse the second.
  $sudo flock /var/lib/apt/korvanel-setup.lock sh -c \
    'apt-get update && apt-get install -y --no-install-recommends "$@"' apt "${missing[@]}"
fi
