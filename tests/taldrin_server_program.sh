#!/usr/bin/env bash
# End-to-end check of the taldrin-server program (Linux, or the .exe under
# Wine when a runner is given): it prints its address first, signs the demo
# account in, serves the library and obeys the control routes.
#   taldrin_server_program.sh PROGRAM [RUNNER]
set -euo pipefail
program=$1
runner=${2:-}
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -- -"$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

setsid $runner "$program" --demo >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 300); do
  grep -q '^listening on http://127.0.0.1:[0-9]*' "$work/out" 2>/dev/null && break
  sleep 0.1
done
address=$(sed -n 's/^listening on \(http[^[:space:]]*\).*/\1/p' "$work/out" | head -1)
[ -n "$address" ] || { echo "no address line"; cat "$work/out" "$work/err"; exit 1; }

fail() { echo "FAILED: $*"; exit 1; }
api() { curl -s -b "$work/jar" -c "$work/jar" "$@"; }

login=$(api -X POST -H 'Content-Type: application/json' \
  -d '{"username": "demo", "password": "demo"}' "$address/api/auth/login")
[[ $login == *'"username": "demo"'* ]] || fail "login: $login"
me=$(api "$address/api/auth/me")
[[ $me == *'"username": "demo"'* ]] || fail "me: $me"
library=$(api "$address/api/me/library")
[[ $library == *'"player_id": 1'* && $library == *'"norm": "hollow knight"'* ]] || fail "library: $library"

# Steering: a forced HTML error page, then the record of what was received.
api -X POST -d '{"path": "/api/ignored", "status": 502, "body": "<html>kaputt</html>", "content_type": "text/html"}' \
  "$address/_control/force" >/dev/null
status=$(curl -s -o /dev/null -w '%{http_code}' "$address/api/ignored")
[ "$status" = 502 ] || fail "forced status: $status"
requests=$(api "$address/_control/requests")
[[ $requests == *'"path": "/api/auth/login"'* && $requests == *'"path": "/api/ignored"'* ]] || fail "requests: $requests"
[[ $requests != *'/_control/'* ]] || fail "control routes were recorded"
# Every session record received is confirmed on the program's own output.
sent=$(api -X POST -H 'Content-Type: application/json' \
  -d '[{"title": "Celeste", "store": "epic", "started_at": "2024-03-09T18:04:11", "ended_at": "2024-03-09T18:05:26", "seconds": 75}]' \
  "$address/api/players/1/sessions")
[[ $sent == *'"received": 1'* ]] || fail "sessions: $sent"
for _ in $(seq 50); do
  grep -q '^Sitzung empfangen: Spieler 1, Celeste (epic), 75 s, 2024-03-09T18:04:11 bis 2024-03-09T18:05:26' \
    "$work/out" && break
  sleep 0.1
done
grep -q '^Sitzung empfangen: Spieler 1, Celeste (epic), 75 s' "$work/out" || fail "no line for the session: $(cat "$work/out")"
echo "taldrin-server program: all checks passed"
