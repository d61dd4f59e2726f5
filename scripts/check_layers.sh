#!/usr/bin/env bash
# Fails when a source under src/ includes a header of a room above its own.
# Rooms from the ground up; tests and benchmarks may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOMS="common platform profile discovery server window epic tracker update ui app"

find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) ! -name '*_test.cpp' ! -name '*_bench.cpp' |
  sort | xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' |
  awk -v rooms="$ROOMS" '
    BEGIN { n = split(rooms, list, " "); for (i = 1; i <= n; i++) rank[list[i]] = i }
    {
      split($0, at, ":"); file = at[1]; line = at[2]
      split(file, parts, "/"); room = parts[2]
      match($0, /"[^"]*"/); include = substr($0, RSTART + 1, RLENGTH - 2)
      split(include, inc, "/"); target = inc[1]
      if (!(room in rank)) { print file ": room \047" room "\047 is not in the order"; bad = 1; next }
      if ((target in rank) && rank[target] > rank[room]) {
        print file ":" line ": includes \"" include "\" from a higher room (" room " < " target ")"; bad = 1
      }
    }
    END { if (bad) exit 1; print "layers: every include runs down" }'
