#!/usr/bin/env bash
# Runs every test of both builds: native Linux (with AddressSanitizer and
# UndefinedBehaviorSanitizer, plus a ThreadSanitizer pass) and the Windows
# executable cross-built with mingw-w64, run under Wine in a throw-away prefix.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

failed=()
step() {  # step NAME COMMAND...
  local name=$1
  shift
  echo "=== $name"
  "$@" || { failed+=("$name"); return 1; }
}

configure_and_build() {  # DIR TARGET CMAKE-ARGS...
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  ninja -C "$dir" $target
}

mkdir -p build
# Linux, ASan + UBSan.
if step "linux build" configure_and_build build/linux all -DCMAKE_BUILD_TYPE=Debug -DTALDRIN_SANITIZE=address; then
  step "linux tests" ctest --test-dir build/linux --output-on-failure
fi

# Every fuzz target (clang, libFuzzer) for a short bounded run over its seeds;
# scripts/fuzz.sh SECONDS runs them longer.
step "fuzz" bash scripts/fuzz.sh 15

# Linux, ThreadSanitizer: the whole suite again, the programs started by the
# integration tests included, for data races.
if step "tsan build" configure_and_build build/tsan all -DCMAKE_BUILD_TYPE=Debug -DTALDRIN_SANITIZE=thread -DTALDRIN_BENCHMARKS=OFF; then
  step "tsan tests" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure
fi

# Windows, under Wine with a virtual display for anything that opens a window.
if step "windows build" configure_and_build build/windows all \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release; then
  WINEPREFIX=$(mktemp -d /tmp/taldrin-wine.XXXXXX)
  export WINEPREFIX WINEDEBUG=-all
  wineboot -i >/dev/null 2>&1
  step "windows tests" xvfb-run -a ctest --test-dir build/windows --output-on-failure
  wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests of both builds passed"
