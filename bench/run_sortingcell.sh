#!/usr/bin/env bash
# Builds and runs the sorting cell benchmark; the reference figures are Qt's own image operations, measured in
# the same run on the same photograph (Qt 5 is the program's dependency: scripts/install-deps.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
cmake -S "$root" -B "$build" -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF > /dev/null
cmake --build "$build" -j"${JOBS:-3}" --target bench_sortingcell
echo "cores: $(nproc)"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_sortingcell"
