#!/usr/bin/env bash
# Slide-show benchmark: installs the reference tool (djpeg) and Xvfb, builds bench_slideshow and runs it on a
# display of its own. Figures: ours beside the reference, same files, same run.
#   bench/bench_slideshow.sh [build dir] [extra bench_slideshow arguments]
#   VEXILO_BENCH_DISPLAY=N picks the Xvfb display number (default 117).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v djpeg >/dev/null || need+=(libjpeg-turbo-progs)
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update && apt-get install -y "${need[@]}"
fi

build="${1:-build-bench}"
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target bench_slideshow

display=":${VEXILO_BENCH_DISPLAY:-117}"
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
sleep 1
echo "nproc: $(nproc)"
DISPLAY="$display" QT_QPA_PLATFORM=xcb "./$build/bench/bench_slideshow" "$@"
