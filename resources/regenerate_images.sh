#!/bin/sh
# Redraws the pictures under resources/ with the genimages tool and reports what changed.
# Usage: resources/regenerate_images.sh [build-dir]   (default: build-genimages beside resources/)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${1:-"$top/build-genimages"}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DVEXILO_TESTS=OFF
fi
cmake --build "$build" --target genimages
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/tools/genimages/genimages" "$here"
if command -v git >/dev/null 2>&1 && git -C "$top" rev-parse >/dev/null 2>&1; then
    git -C "$top" status --short -- "$here/image" "$here/res"
fi
