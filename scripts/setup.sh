#!/usr/bin/env bash
# Installs every Debian package (and the npm tools) the builds and tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  nlohmann-json3-dev libboost-dev libcurl4-openssl-dev libssl-dev
  libsystemd-dev dbus-daemon
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 xvfb xauth unicode-data
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js with npm comes with the machine image; Debian's own nodejs conflicts with it.
if ! command -v npm >/dev/null; then
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
# playwright-core for the browser tests, at the version the lock file pins
# (it drives Debian's chromium and downloads no browser of its own).
BROWSER_TESTS="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
installed=$(cd "$BROWSER_TESTS" && node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
pinned=$(cd "$BROWSER_TESTS" && node -p "require('./package-lock.json').packages['node_modules/playwright-core'].version")
if [ "$installed" != "$pinned" ]; then
  (cd "$BROWSER_TESTS" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
echo "setup: all packages present"
