#!/usr/bin/env bash
# Builds every libFuzzer program of tests/fuzz (clang, ASan, UBSan over the core sources) and runs each for a
# bounded time, several at once, over seeds made by the program's own writers and the kept inputs of
# tests/fuzz/corpus/<target>/. Fails on any crash, leak, timeout (an input over a second) or memory blow-up.
# Usage: tests/fuzz/run_all.sh [seconds per target (30)] [target...]
# Environment: FUZZ_BUILD_DIR (build-fuzz), FUZZ_JOBS (targets at once: nproc), FUZZ_WORKERS (processes per
# target: 1), FUZZ_TIMEOUT (seconds an input may take before it counts as a hang: 1), FUZZ_KEEP_GOING=1 (collect every fault in the time given instead of stopping at the first).
# Needs clang and its libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-30}
[ $# -gt 0 ] && shift
all=(imagezoo imagealign pptalign predictreply qrtext qrphoto jpegdecoder recordfile config package exif)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi
# Absolute: each target runs in its own work folder.
build=$(realpath -m "${FUZZ_BUILD_DIR:-$root/build-fuzz}")
jobs=${FUZZ_JOBS:-$(nproc)}
workers=${FUZZ_WORKERS:-1}
keep_going=${FUZZ_KEEP_GOING:-0}
timeout=${FUZZ_TIMEOUT:-1}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DVEXILO_FUZZ=ON -DVEXILO_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${launcher[@]}" >/dev/null
build_targets=(fuzz_seeds)
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}"

bin=$build/tests/fuzz
seeds=$build/fuzz-seeds
out=$build/fuzz-out
rm -rf "$seeds" "$out"
mkdir -p "$seeds/exif" "$out"
"$bin/fuzz_seeds" "$seeds"
cp "$root"/tests/data/shell/*.jpg "$seeds/exif/"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

# Inputs run: the final statistics of each process, or the last progress line of a forking run.
executions() {
  local n
  n=$(grep -h -o 'stat::number_of_executed_units: *[0-9]*' "$1/log" "$1"/fuzz-*.log 2>/dev/null \
    | awk '{s += $2} END {print s + 0}')
  if [ "$n" = 0 ]; then
    n=$(grep -o '^#[0-9]*' "$1/log" 2>/dev/null | tail -n 1 | tr -d '#')
  fi
  echo "${n:-0}"
}

run_one() {
  local t=$1
  local work=$out/$t
  mkdir -p "$work/new" "$work/artifacts" "$seeds/$t"
  local kept=() parallel=()
  [ -d "$here/corpus/$t" ] && kept=("$here/corpus/$t")
  if [ "$keep_going" = 1 ]; then
    parallel=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  elif [ "$workers" -gt 1 ]; then
    parallel=(-jobs="$workers" -workers="$workers")
  fi
  if (cd "$work" && "$bin/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1 "${parallel[@]}" \
        -artifact_prefix="$work/artifacts/" "$work/new" "$seeds/$t" "${kept[@]}" >"$work/log" 2>&1) \
      && ! ls "$work/artifacts/"* >/dev/null 2>&1; then
    echo "fuzz_$t: $(executions "$work") inputs, no fault"
  else
    echo "fuzz_$t: FAILED after $(executions "$work") inputs (log $work/log, inputs in $work/artifacts)"
    tail -n 40 "$work/log" "$work"/fuzz-*.log 2>/dev/null | sed "s/^/  [$t] /"
    return 1
  fi
}
export -f run_one executions
export bin seeds out seconds workers keep_going timeout here

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1
exit $status
