#!/usr/bin/env bash
# Start-up of the program on the simulated programmer against a bare Qt window,
# both offscreen: the medians of several runs of each, side by side.
# Usage: bench/startup.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-9}"
program="$build/bench/StartupBench"
[ -x "$program" ] || { echo "no $program: build the benchmarks first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen TELVARI_BRIDGE=sim

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A results
for mode in bare telvari; do
  : > "/tmp/startup-$mode.$$"
  for _ in $(seq "$runs"); do
    "$program" "$mode" 2>/dev/null >> "/tmp/startup-$mode.$$"
  done
done
printf '%-8s %10s %10s %10s %10s %8s %16s\n' "" "idle ms" "waits ms" "sim ms" "own ms" "paints" "most per widget"
for mode in bare telvari; do
  file="/tmp/startup-$mode.$$"
  printf '%-8s %10s %10s %10s %10s %8s %16s\n' "$mode" \
    "$(cut -d' ' -f1 "$file" | median)" "$(cut -d' ' -f2 "$file" | median)" "$(cut -d' ' -f3 "$file" | median)" \
    "$(cut -d' ' -f4 "$file" | median)" "$(cut -d' ' -f5 "$file" | median)" "$(cut -d' ' -f6 "$file" | median)"
  results[$mode]="$(cut -d' ' -f4 "$file" | median)"
  rm -f "$file"
done
awk -v a="${results[telvari]}" -v b="${results[bare]}" 'BEGIN { printf "own start-up work beyond the bare window: %.1f ms\n", a - b }'
