#!/usr/bin/env bash
# Slide-show benchmark: installs Xvfb, builds bench_slideshow outside the source folder and runs it on a display
# of its own. Figures: ours beside the in-process reference, same files, same run.
#   bench/bench_slideshow.sh [build dir, default $TMPDIR/vexilo-bench] [extra bench_slideshow arguments]
#   VEXILO_BENCH_DISPLAY=N picks the Xvfb display number (default 117).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update && apt-get install -y "${need[@]}"
fi

build="${1:-${TMPDIR:-/tmp}/vexilo-bench}"
shift || true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF \
      -DVEXILO_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target bench_slideshow

display=":${VEXILO_BENCH_DISPLAY:-117}"
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
sleep 1
echo "nproc: $(nproc)"
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$build/bench/bench_slideshow" "$@"
