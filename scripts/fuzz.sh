#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz for the given number of seconds
# over a copy of its committed seed corpus (the seeds stay as committed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
list=build/fuzz/fuzzers.txt
[ -f "$list" ] || { echo "no fuzzers built (run the fuzz preset first)"; exit 1; }
while IFS='|' read -r exe corpus; do
  [ -n "$exe" ] || continue
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "--- $(basename "$exe"): ${seconds}s"
  status=0
  "$exe" -max_total_time="$seconds" -print_final_stats=1 "$work" </dev/null >"$work.log" 2>&1 || status=$?
  grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Test unit written' "$work.log" || true
  [ "$status" -eq 0 ] || tail -n 40 "$work.log"
  rm -rf "$work" "$work.log"
  if [ "$status" -ne 0 ]; then echo "fuzzer $(basename "$exe") failed"; exit 1; fi
done < "$list"
