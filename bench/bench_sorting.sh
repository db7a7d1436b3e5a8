#!/usr/bin/env bash
# Builds and runs the sorting benchmark; the references (decoding at cell size, QImage::save) run in the same
# program on the same data.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target bench_sorting
echo "cores: $(nproc)"
QT_QPA_PLATFORM=offscreen "./$build/bench/bench_sorting" "$@"
