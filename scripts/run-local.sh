#!/usr/bin/env bash
# Starts the project's local Taldrin server with the demo account on
# 127.0.0.1 and the tracker against it, signed in as demo/demo.
#   scripts/run-local.sh [--windows] [further tracker options]
# With --windows the Windows build (TaldrinTracker.exe) runs under Wine.
# PORT (default 8765) chooses the server's port.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${PORT:-8765}
windows=0
if [ "${1:-}" = "--windows" ]; then windows=1; shift; fi

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALDRIN_BENCHMARKS=OFF >/dev/null
ninja -C "$build" -j2 taldrin_tracker taldrin_server
tracker=("$build/bin/taldrin-tracker")
if [ "$windows" = 1 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C build/windows -j2 taldrin_tracker
  tracker=(scripts/wine-run.sh build/windows/bin/TaldrinTracker.exe)
fi

log=$(mktemp)
"$build/bin/taldrin-server" --demo --port "$port" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 50); do
  grep -q '^listening on ' "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$log")
echo "Taldrin-Server läuft auf $address (Konto demo / demo, Spieler 1)"
"${tracker[@]}" --server "$address" --user demo --password demo "$@"
