#!/usr/bin/env bash
# Installs what is missing, builds, starts the project's local Taldrin server
# (demo account demo / demo) on 127.0.0.1 and runs the tracker headless
# against it, with a demo profile under build/demo-profile. Ctrl+C ends both.
#   bash scripts/run.sh [--windows] [further tracker options]
# With --windows the Windows build (TaldrinTracker.exe) runs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
if [ "${1:-}" = "--windows" ]; then windows=1; shift; fi

bash scripts/setup.sh
build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALDRIN_BENCHMARKS=OFF >/dev/null
ninja -C "$build" taldrin_tracker taldrin_server
tracker=("$build/bin/taldrin-tracker")
if [ "$windows" = 1 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C build/windows taldrin_tracker
  tracker=(scripts/wine-run.sh build/windows/bin/TaldrinTracker.exe)
fi

# The demo profile keeps the player's real one untouched.
export APPDATA="$PWD/build/demo-profile"
mkdir -p "$APPDATA"

out=$(mktemp)
"$build/bin/taldrin-server" --demo --port "${PORT:-0}" >"$out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$out" && break
  kill -0 "$server" 2>/dev/null || { cat "$out"; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$out")
echo "Lokaler Taldrin-Server: $address (Konto demo / demo)"
echo "Protokoll: $APPDATA/Taldrin/logs/"
"${tracker[@]}" --daemon --no-update --server "$address" --user demo --password demo "$@"
