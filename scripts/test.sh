#!/usr/bin/env bash
# Runs every test of both builds: native Linux (with AddressSanitizer and
# UndefinedBehaviorSanitizer, plus a ThreadSanitizer pass) and the Windows
# executable cross-built with mingw-w64, run under Wine in a throw-away prefix.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

failed=()
step() {  # step NAME COMMAND...
  local name=$1 start=$SECONDS status=0
  shift
  echo "=== $name"
  "$@" || status=$?
  echo "=== $name: $((SECONDS - start)) s"
  ((status == 0)) || { failed+=("$name"); return 1; }
}

configure_and_build() {  # DIR TARGET CMAKE-ARGS...
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  ninja -C "$dir" $target
}

# A build started here runs at the lowest priority while a test run (which
# mostly waits on processes, sockets and browsers) goes on in front; its
# output goes to DIR.build.log. finish_build waits for it and shows the log.
start_build() {  # DIR TARGET CMAKE-ARGS...
  local dir=$1
  nice -n 19 bash -c "$(declare -f configure_and_build); configure_and_build \"\$@\"" \
    build "$@" >"$dir.build.log" 2>&1 &
  build_pid=$!
}
finish_build() {  # PID DIR
  local status=0
  wait "$1" || status=$?
  tail -n 40 "$2.build.log"
  return "$status"
}

mkdir -p build
# Every room includes only the rooms below it.
step "layers" bash scripts/check_layers.sh
# Linux, ASan + UBSan; the Windows build beside its tests.
linux_ok=false
step "linux build" configure_and_build build/linux all -DCMAKE_BUILD_TYPE=Debug -DTALDRIN_SANITIZE=address \
  && linux_ok=true
start_build build/windows all -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
windows_pid=$build_pid
$linux_ok && step "linux tests" ctest --test-dir build/linux --output-on-failure

# Every fuzz target (clang, libFuzzer) for a short bounded run over its seeds;
# scripts/fuzz.sh SECONDS runs them longer.
step "fuzz" bash scripts/fuzz.sh 15

# Windows, under Wine with a virtual display for anything that opens a
# window; the ThreadSanitizer build beside its tests.
windows_ok=false
step "windows build" finish_build "$windows_pid" build/windows && windows_ok=true
start_build build/tsan all -DCMAKE_BUILD_TYPE=Debug -DTALDRIN_SANITIZE=thread -DTALDRIN_BENCHMARKS=OFF
tsan_pid=$build_pid
if $windows_ok; then
  WINEPREFIX=$(mktemp -d /tmp/taldrin-wine.XXXXXX)
  export WINEPREFIX WINEDEBUG=-all
  # The prefix is made on the virtual display too: Wine's desktop process,
  # started by wineboot, otherwise has no display and no window can be made.
  # Its web browser is "true": a page a test opens never reaches the host's browser.
  step "windows tests" xvfb-run -a bash -c \
    'wineboot -i >/dev/null 2>&1
     bash scripts/wine-run.sh reg add "HKCU\\Software\\Wine\\WineBrowser" /v Browsers /t REG_SZ /d true /f >/dev/null 2>&1
     ctest --test-dir build/windows --output-on-failure'
  wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
fi

# Linux, ThreadSanitizer: the whole suite again, the programs started by the
# integration tests included, for data races.
if step "tsan build" finish_build "$tsan_pid" build/tsan; then
  step "tsan tests" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests of both builds passed in $SECONDS s"
