#!/usr/bin/env bash
# End-to-end check of the epic_fake program (Linux, or the .exe under Wine
# when a runner is given): it prints its address first, shows a code on the
# redirect page, exchanges it for tokens and serves the owned game.
#   epic_fake_program.sh PROGRAM [RUNNER]
set -euo pipefail
program=$1
runner=${2:-}
id=0123456789abcdef0123456789abcdef
secret=fedcba9876543210fedcba9876543210
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -- -"$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

setsid $runner "$program" --client-id $id --client-secret $secret --display-name Anna \
  --game 'ns1:item1:Alan Wake 2' >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 300); do
  grep -q '^listening on http://127.0.0.1:[0-9]*' "$work/out" 2>/dev/null && break
  sleep 0.1
done
address=$(sed -n 's/^listening on \(http[^[:space:]]*\).*/\1/p' "$work/out" | head -1)
[ -n "$address" ] || { echo "no address line"; cat "$work/out" "$work/err"; exit 1; }

fail() { echo "FAILED: $*"; exit 1; }

redirect="$address/id/api/redirect?clientId=$id&responseType=code"
login=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' \
  "$address/id/login?redirectUrl=$(printf '%s' "$redirect" | sed 's/:/%3A/g; s|/|%2F|g; s/?/%3F/g; s/=/%3D/g; s/&/%26/g')")
[ "$login" = "302 $redirect" ] || fail "login page: $login"
page=$(curl -s "$redirect")
code=$(printf '%s' "$page" | sed -n 's/.*"authorizationCode":"\([^"]*\)".*/\1/p')
[ -n "$code" ] || fail "redirect page: $page"

credentials=$(printf '%s:%s' $id $secret | base64 -w0)
tokens=$(curl -s -H "Authorization: basic $credentials" \
  -H 'Content-Type: application/x-www-form-urlencoded' \
  -d "grant_type=authorization_code&code=$code" "$address/account/api/oauth/token")
access=$(printf '%s' "$tokens" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
[ -n "$access" ] && [[ $tokens == *'"displayName":"Anna"'* ]] || fail "tokens: $tokens"
again=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: basic $credentials" \
  -H 'Content-Type: application/x-www-form-urlencoded' \
  -d "grant_type=authorization_code&code=$code" "$address/account/api/oauth/token")
[ "$again" = 400 ] || fail "a code counts once: $again"

assets=$(curl -s -H "Authorization: bearer $access" "$address/launcher/api/public/assets/Windows?label=Live")
[[ $assets == *'"catalogItemId":"item1"'* ]] || fail "assets: $assets"
items=$(curl -s -H "Authorization: bearer $access" \
  "$address/catalog/api/shared/namespace/ns1/bulk/items?id=item1&country=DE&locale=de")
[[ $items == *'"title":"Alan Wake 2"'* ]] || fail "catalogue: $items"
denied=$(curl -s -o /dev/null -w '%{http_code}' "$address/launcher/api/public/assets/Windows?label=Live")
[ "$denied" = 401 ] || fail "owned items without token: $denied"
echo "epic_fake program: all checks passed"
