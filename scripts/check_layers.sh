#!/usr/bin/env bash
# Fails when a source under src/ includes a header of a room above its own.
# Rooms from the ground up; tests and benchmarks may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOMS=(common platform profile discovery server window epic tracker update ui app)

declare -A rank
for i in "${!ROOMS[@]}"; do rank[${ROOMS[$i]}]=$i; done

status=0
while IFS= read -r file; do
  room=${file#src/}; room=${room%%/*}
  [[ -n ${rank[$room]+x} ]] || { echo "$file: room '$room' is not in the order"; status=1; continue; }
  while IFS=: read -r line include; do
    target=${include%%/*}
    [[ -n $target && -n ${rank[$target]+x} ]] || continue
    if (( rank[$target] > rank[$room] )); then
      echo "$file:$line: includes \"$include\" from a higher room ($room < $target)"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) \
           ! -name '*_test.cpp' ! -name '*_bench.cpp' | sort)
((status == 0)) && echo "layers: every include runs down"
exit $status
