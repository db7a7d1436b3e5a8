#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libqt5sql5-sqlite libqt5charts5-dev qttools5-dev-tools qttools5-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libquazip1-qt5-dev libzxing-dev libzbar-dev libqrencode-dev libjpeg-dev
  fonts-wqy-microhei
  openssl zip unzip curl libimage-exiftool-perl imagemagick python3 python3-openpyxl zbar-tools
  clang libclang-rt-14-dev
  xvfb
  g++-mingw-w64-x86-64-posix
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
