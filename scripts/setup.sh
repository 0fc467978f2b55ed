#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, each only when it is missing.
# The lists live in scripts/packages/*.txt, one file per topic; '#' starts a comment.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t packages < <(sed 's/#.*//' "$here"/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

# One query for the whole list: a dpkg call per package costs about a quarter of a second each.
# A package counts only when its state is "installed" (the second letter of the abbreviated status),
# not when only its configuration files are left.
declare -A installed=()
while read -r status name qualified; do
  if [ "${status:1:1}" = i ]; then
    installed[$name]=1
    installed[$qualified]=1
  fi
done < <(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${binary:Package}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Several builds on one machine may install at once: apt's own lock would refuse the second.
  $sudo flock /var/lib/apt/korvanel-setup.lock sh -c \
    'apt-get update && apt-get install -y --no-install-recommends "$@"' apt "${missing[@]}"
fi
