#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, each only when it is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache binutils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev uuid-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
