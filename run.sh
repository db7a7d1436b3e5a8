#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in account server and the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build-run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXILO_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

export VEXILO_DRIVES="${VEXILO_DRIVES:-$HOME/.vexilo/drives}"
mkdir -p "$VEXILO_DRIVES/C"
install_file="$VEXILO_DRIVES/C/ProgramData/Vexilo/install.ini"
server_data="$VEXILO_DRIVES/server"
port="${VEXILO_SERVER_PORT:-8094}"

# The server and the program share the request-body key of the installation settings file; the server creates
# the file when it is missing, the program then reads it.
export VEXILO_SERVER_PORT="$port"
"./$build/tools/accountserver/vexilo-accountserver" --port "$port" --data "$server_data" \
  --install "$install_file" --demo-user 13900000000 --demo-password vexilo123 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
sleep 1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb on :99 (screenshot: DISPLAY=:99 import -window root shot.png)"
  Xvfb :99 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $server_pid $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:99
  sleep 1
fi

"./$build/vexilo" "$@"
