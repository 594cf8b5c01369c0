#!/usr/bin/env bash
# Runs every libFuzzer target of a build for the given number of seconds
# over a copy of its committed seed corpus (the seeds stay as committed).
#   scripts/fuzz.sh [seconds] [target]   only the named target when given
#   FUZZ_RUNS=10000000 scripts/fuzz.sh   a fixed number of executions instead
#   FUZZ_BUILD=build/linux-asan scripts/fuzz.sh
#                                        the fuzzers of another build than the
#                                        optimised build/fuzz (test.sh's short
#                                        runs use the unit tests' build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
only="${2:-}"
list="${FUZZ_BUILD:-build/fuzz}/fuzzers.txt"
[ -f "$list" ] || { echo "no fuzzers built: $list is missing (build the fuzz or linux-asan preset first)"; exit 1; }
if [ -n "${FUZZ_RUNS:-}" ]; then bound=(-runs="$FUZZ_RUNS"); what="$FUZZ_RUNS runs"; else bound=(-max_total_time="$seconds"); what="${seconds}s"; fi
while IFS='|' read -r exe corpus; do
  [ -n "$exe" ] || continue
  [ -z "$only" ] || [ "$(basename "$exe")" = "$only" ] || continue
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "--- $(basename "$exe"): $what"
  status=0
  start=$(date +%s)
  "$exe" "${bound[@]}" -print_final_stats=1 "$work" </dev/null >"$work.log" 2>&1 || status=$?
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Test unit written' "$work.log" || true
  grep -E '^#[0-9]+' "$work.log" | tail -n 1 || true
  echo "wall: $(( $(date +%s) - start ))s"
  [ "$status" -eq 0 ] || tail -n 40 "$work.log"
  rm -rf "$work" "$work.log"
  if [ "$status" -ne 0 ]; then echo "fuzzer $(basename "$exe") failed"; exit 1; fi
done < "$list"
