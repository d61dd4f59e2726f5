#!/usr/bin/env bash
# Installs what is missing, builds the Linux program and runs the tracker
# headless against the project's local Taldrin server, with a demo profile
# under build/demo-profile. Ctrl+C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALDRIN_BENCHMARKS=OFF >/dev/null
ninja -C build/run taldrin_tracker taldrin-server

export APPDATA="$PWD/build/demo-profile"
mkdir -p "$APPDATA"

# The local server prints its address on its first line.
coproc SERVER { exec build/run/bin/taldrin-server --demo --port 0; }
read -r first_line <&"${SERVER[0]}"
url=${first_line##* }
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
echo "Lokaler Taldrin-Server: $url (Anmeldung demo / demo)"
echo "Protokoll: $APPDATA/Taldrin/logs/"

build/run/bin/taldrin-tracker --daemon --no-update --server "$url" --user demo --password demo
