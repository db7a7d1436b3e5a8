#!/bin/sh
# Builds the EXIF reader fuzzer with clang (libFuzzer, ASan, UBSan) and runs it over the JPEG fixtures.
# Usage: tests/fuzz/run_fuzz_exif.sh [runs] [extra libFuzzer options...]
# Needs clang and its libFuzzer runtime (Debian: libclang-rt-14-dev) and Qt5Core from pkg-config.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-1000000}
[ $# -gt 0 ] && shift
work=${FUZZ_WORK_DIR:-$root/build-fuzz}
mkdir -p "$work/corpus"

CXX=${CXX:-clang++}
# shellcheck disable=SC2046
"$CXX" -std=c++17 -g -O1 -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" $(pkg-config --cflags Qt5Core) \
    "$here/fuzz_exif.cpp" "$root/shell/exifinfo.cpp" \
    $(pkg-config --libs Qt5Core) -o "$work/fuzz_exif"

cp "$root"/tests/data/shell/*.jpg "$work/corpus/"

UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "$work/fuzz_exif" -runs="$runs" -timeout=2 -max_len=8192 -print_final_stats=1 "$@" "$work/corpus"
