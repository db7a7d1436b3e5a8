#!/usr/bin/env bash
# Builds (outside the source folder) and runs the sorting benchmark; the references (decoding at cell size at 1
# and N threads, QImage::save) run in the same program on the same data.
#   bench/bench_sorting.sh [build dir, default $TMPDIR/vexilo-bench] [photo MB] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TMPDIR:-/tmp}/vexilo-bench}"
shift || true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF \
      -DVEXILO_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target bench_sorting
echo "cores: $(nproc)"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_sorting" "$@"
