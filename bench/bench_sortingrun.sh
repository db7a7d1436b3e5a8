#!/usr/bin/env bash
# Sorting run benchmark against the stand-in server, with curl as the upload reference in the same run.
#   bench/bench_sortingrun.sh <build dir with -DVEXILO_BENCH=ON> [photos]
set -euo pipefail
build=${1:?build dir}
count=${2:-60}
if ! command -v curl >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq curl
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/bench_sortingrun" "$build/tools/accountserver/vexilo-accountserver" "$count" 2>/dev/null
