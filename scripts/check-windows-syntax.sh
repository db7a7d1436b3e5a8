#!/usr/bin/env bash
# Syntax-only compile of the Windows platform layer with the mingw-w64 cross compiler against this machine's Qt
# headers (the Windows build itself is not made here). Fails on any error or warning.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=x86_64-w64-mingw32-g++-posix
qt=$(pkg-config --variable=includedir Qt5Core)
for src in platform/platform_win.cpp; do
  "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I. \
    -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" "$src"
  echo "Windows syntax check passed: $src"
done
