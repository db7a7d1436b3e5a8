#!/usr/bin/env bash
# Builds (outside the source folder) and runs the sorting cell benchmark; the reference figures are Qt's own
# image operations, measured in the same run on the same photograph (Qt 5 is the program's dependency:
# scripts/install-deps.sh).
#   bench/run_sortingcell.sh [build dir, default $TMPDIR/vexilo-bench]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TMPDIR:-/tmp}/vexilo-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF \
      -DVEXILO_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target bench_sortingcell
echo "cores: $(nproc)"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_sortingcell"
