#!/usr/bin/env bash
# Photo library benchmark: our import and page beside in-process libjpeg-turbo loops on the same files, same run,
# at one thread and at all cores. Builds outside the source folder.
#   bench/bench_photolibrary.sh [build dir] [work dir] [photos] [repeats] [stall counts, default 50,500,2000]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TMPDIR:-/tmp}/vexilo-bench}
work=${2:-$(mktemp -d /tmp/vexilo-photobench.XXXXXX)}
count=${3:-500}
repeats=${4:-3}
stall_counts=${5:-50,500,2000}
largest=$(tr ',' '\n' <<<"$stall_counts" | sort -n | tail -1)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXILO_BENCH=ON -DVEXILO_TESTS=OFF \
      -DVEXILO_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target bench_photolibrary -j"$(nproc)" >/dev/null
bench="$build/bench/bench_photolibrary"

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
echo "cores: $(nproc); work folder: $work"
"$bench" generate "$work" "$count" 2>/dev/null
"$bench" import "$work" "$repeats" 2>/dev/null
"$bench" peak "$work" 2>/dev/null
"$bench" show "$work" "$repeats" 2>/dev/null
"$bench" generate "$work/stall" "$largest" 2>/dev/null
"$bench" stall "$work/stall" "$stall_counts" 2>/dev/null
