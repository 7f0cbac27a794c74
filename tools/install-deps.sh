#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestrel need.
# Does nothing when they are all present.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libbenchmark-dev lhasa libarchive-tools libcli11-dev
          clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine wine64)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
