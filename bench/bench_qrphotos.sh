#!/usr/bin/env bash
# Finding the QR code photos of a shoot: our scan beside an independent in-process one-pass reference
# (libjpeg-turbo 1/4 gray decode and zbar, threads of its own) on the same photos, one run, at one thread and at
# all cores, with the longest event-loop stall of our scan. Builds outside the source folder.
#   bench/bench_qrphotos.sh [build dir] [folder] [photos] [code photos] [width] [height] [repeats]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TMPDIR:-/tmp}/vexilo-bench}
shift || true

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF \
      -DVEXILO_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target bench_qrphotos -j"$(nproc)" >/dev/null

echo "cores: $(nproc)"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_qrphotos" "${1:-/tmp/vexilo-bench-qrphotos}" "${2:-210}" "${3:-10}" \
  "${4:-4000}" "${5:-3000}" "${6:-3}"
