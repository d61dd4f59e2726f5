#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang, build/fuzz) and runs each for
# the given number of seconds, one after the other:
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default 60 s, every target)
# Each target starts from its seeds in fuzz/corpus/NAME (plus the real
# launcher files in ../shared/fixtures/real when they are there) and keeps
# what it learns in build/fuzz/corpus/NAME for the next run. A crash, hang,
# leak or sanitizer report leaves its input in build/fuzz/artifacts/NAME and
# makes the script fail. The last lines name each target's executions.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=build/fuzz
cmake -S fuzz -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
ninja -C "$build" -j2 || exit 1

targets=("$@")
if ((${#targets[@]} == 0)); then
  for exe in "$build"/bin/*_fuzz; do targets+=("$(basename "$exe" _fuzz)"); done
fi

# The real launcher files are read, never copied: some carry no licence.
real=../shared/fixtures/real
declare -A extra_seeds=(
  [steam_files]="$real/steam" [epic_item]="$real/epic" [catalog_cache]="$real/epic"
  [lwp_cookie]="$real/cookies")
declare -A dictionary=(
  [steam_files]=vdf [epic_item]=json [catalog_cache]=json [settings]=json [queue]=json [history]=json
  [lwp_cookie]=cookie [set_cookie]=cookie [url]=url [taldrin_answer]=answers [epic_answer]=answers
  [control_request]=http [update_manifest]=update)

# Files the targets write (profiles, launcher folders) go to memory when it can.
scratch=$(mktemp -d "${TMPDIR:-$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)}/taldrin-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
summary=()
for name in "${targets[@]}"; do
  exe="$build/bin/${name}_fuzz"
  [ -x "$exe" ] || { echo "no fuzz target $name"; failed+=("$name"); continue; }
  work="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  seeds=("fuzz/corpus/$name")
  [ -n "${extra_seeds[$name]:-}" ] && [ -d "${extra_seeds[$name]}" ] && seeds+=("${extra_seeds[$name]}")
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
        -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$artifacts/")
  [ -n "${dictionary[$name]:-}" ] && args+=(-dict="fuzz/dict/${dictionary[$name]}.dict")
  echo "=== fuzz $name (${seconds}s)"
  log="$build/$name.log"
  TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$exe" "${args[@]}" "$work" "${seeds[@]}" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  summary+=("$(printf '%-16s %12s execs %8s execs/s' "$name" "${runs:-?}" "${rate:-?}")")
  if ((status != 0)); then
    tail -60 "$log"
    failed+=("$name")
  fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "FUZZ FAILED: ${failed[*]} (inputs in $build/artifacts)"
  exit 1
fi
echo "fuzz: no findings"
