#!/usr/bin/env bash
# Finding the QR code photos of a shoot: our reader beside zbarimg on the same 12 MP photos, in one run.
#   bench/bench_qrphotos.sh [folder] [photos] [code photos]
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v zbarimg >/dev/null; then
  apt-get install -y zbar-tools
fi

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_qrphotos -j3

echo "cores: $(nproc)"
zbarimg --version
QT_QPA_PLATFORM=offscreen "$build/bench/bench_qrphotos" "${1:-/tmp/vexilo-bench-qrphotos}" "${2:-300}" "${3:-10}"
