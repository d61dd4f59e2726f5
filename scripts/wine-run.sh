#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix the test run made
# (WINEPREFIX), or in a throw-away one when none is set.
set -euo pipefail
export WINEDEBUG=-all
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/taldrin-wine.XXXXXX)
  export WINEPREFIX
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
fi
# "wine" is the 64-bit loader on Debian when wine64 is installed.
WINE=$(command -v wine64 || command -v wine)
"$WINE" "$@"
