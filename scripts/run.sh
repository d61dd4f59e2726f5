#!/usr/bin/env bash
# Installs what is missing, builds, starts the project's local Taldrin server
# (demo account demo / demo) on 127.0.0.1 and runs the tracker headless
# against it, with a demo profile under build/demo-profile. Ctrl+C ends all.
#   bash scripts/run.sh [--windows] [further tracker options]
# With --windows the Windows build (TaldrinTracker.exe) runs under Wine.
#
# The demo profile holds a demo library with one stand-in game, "Celeste"
# (an Epic install whose program is the tests' stand-in). Once the tracker has
# signed in, this script starts that game and ends it 75 seconds later, so
# within about two minutes the tracker shows "gestartet: Celeste",
# "beendet: Celeste — 1 min" and the delivery, and the server's own output
# confirms the session ("Sitzung empfangen: ..."). TALDRIN_DEMO_GAME=0 leaves
# the game out.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
if [ "${1:-}" = "--windows" ]; then windows=1; shift; fi
demo_game=${TALDRIN_DEMO_GAME:-1}
play_seconds=75

bash scripts/setup.sh
build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALDRIN_BENCHMARKS=OFF >/dev/null
ninja -C "$build" taldrin_tracker taldrin_server taldrin_stand_in
tracker=("$build/bin/taldrin-tracker")
stand_in="$build/bin/taldrin_stand_in"
game_program=Celeste
if [ "$windows" = 1 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C build/windows taldrin_tracker taldrin_stand_in
  tracker=(scripts/wine-run.sh build/windows/bin/TaldrinTracker.exe)
  stand_in=build/windows/bin/taldrin_stand_in.exe
  game_program=Celeste.exe
  # A Wine prefix of the demo's own for the tracker and the game, kept for
  # the next run (its first start takes a while).
  export WINEPREFIX="$PWD/build/demo-wine"
  [ -d "$WINEPREFIX/drive_c/ProgramData" ] || scripts/wine-run.sh wineboot -i
fi

# The demo profile keeps the player's real one untouched. Under Wine the
# program's profile is the demo prefix's own AppData folder (Wine sets APPDATA
# itself), which this script reads through its Unix path.
demo="$PWD/build/demo-profile"
export APPDATA="$demo"
if [ "$windows" = 1 ]; then
  APPDATA=$(winepath -u "$(scripts/wine-run.sh cmd /c echo %APPDATA% | tr -d '\r')")
fi
mkdir -p "$demo" "$APPDATA"

# The demo library: an Epic item manifest naming the stand-in game's folder,
# where the tracker looks for the Epic launcher's data (PROGRAMDATA; Wine
# sets that variable itself, to its prefix's C:\ProgramData).
game_dir="$demo/Spiele/Celeste"
export PROGRAMDATA="$demo/ProgramData"
data_root=$PROGRAMDATA
if [ "$windows" = 1 ]; then data_root="$WINEPREFIX/drive_c/ProgramData"; fi
manifests="$data_root/Epic/EpicGamesLauncher/Data/Manifests"
mkdir -p "$game_dir" "$manifests"
cp "$stand_in" "$game_dir/$game_program"
location=$game_dir
if [ "$windows" = 1 ]; then location="Z:${game_dir//\//\\}"; fi
printf '{"DisplayName": "Celeste", "InstallLocation": "%s", "bIsIncompleteInstall": false}\n' \
  "${location//\\/\\\\}" >"$manifests/Celeste.item"

out=$(mktemp)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  if [ "$windows" = 1 ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -f "$out"
}
trap cleanup EXIT
# Ctrl+C ends the script at once (the tracker too), not only after its last command.
trap 'exit 130' INT TERM
"$build/bin/taldrin-server" --demo --port "${PORT:-0}" >"$out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^listening on ' "$out" && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$out"; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$out")
echo "Lokaler Taldrin-Server: $address (Konto demo / demo)"
echo "Protokoll: $APPDATA/Taldrin/logs/"
# What the server receives, marked as its own.
tail -n +2 -f --pid="${pids[0]}" "$out" | sed -u 's/^/[Server] /' &
pids+=($!)

# Plays the stand-in game once the tracker has signed in (a line of this
# run's log says so), then ends it.
logs="$APPDATA/Taldrin/logs"
log_lines() { cat "$logs"/*.log 2>/dev/null | wc -l; }
play_demo_game() {
  local before=$1 release="$demo/celeste-beenden" game=""
  # Ended early (Ctrl+C): the game is told to end too.
  trap 'touch "$release"; [ -z "$game" ] || kill "$game" 2>/dev/null; exit 0' TERM
  for _ in $(seq 1200); do
    cat "$logs"/*.log 2>/dev/null | tail -n +"$((before + 1))" | grep -q 'angemeldet als' && break
    sleep 0.5
  done
  rm -f "$release"
  echo "[Demo] Das Platzhalter-Spiel Celeste startet jetzt und endet nach $play_seconds Sekunden."
  if [ "$windows" = 1 ]; then
    TALDRIN_STAND_IN_MODE=wait TALDRIN_STAND_IN_RELEASE="$release" \
      scripts/wine-run.sh "$game_dir/$game_program" &
  else
    TALDRIN_STAND_IN_MODE=wait TALDRIN_STAND_IN_RELEASE="$release" "$game_dir/$game_program" &
  fi
  game=$!
  sleep "$play_seconds" &
  wait $!
  touch "$release"
  wait "$game" || true
  echo "[Demo] Celeste ist beendet; der Tracker bemerkt es beim nächsten Durchlauf (alle 15 Sekunden)."
}
if [ "$demo_game" = 1 ]; then
  play_demo_game "$(log_lines)" &
  pids+=($!)
fi

tracker+=(--daemon --no-update --server "$address" --user demo --password demo "$@")
if [ "$windows" = 1 ]; then
  # TaldrinTracker.exe is a GUI program: under Wine it prints only into a pipe,
  # and Ctrl+C does not reach it, so it is ended with Wine when this script ends.
  "${tracker[@]}" | cat &
  wait $!
else
  "${tracker[@]}"
fi
