#!/usr/bin/env bash
# The deterministic performance check: counts the instructions of the
# GetStatus parser on the four benchmark documents and of one plain and one
# IVEC status query under callgrind (bench/counts/instruction_counts.cpp)
# and compares each with its threshold in bench/instruction_thresholds.txt.
# A count more than 3% above its threshold fails; every figure is printed.
# The thresholds hold for the optimised (Release) build with the g++ of CI;
# after a change that lowers a count, record the new figures with --update
# and say why in the commit.
#   bash scripts/check-instructions.sh [--update] [build dir, default build/bench]
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
dir=${1:-build/bench}
thresholds=bench/instruction_thresholds.txt
if [ ! -x "$dir/bench/tlmpu_instruction_counts" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_BENCH=ON \
        -DTLMPU_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target tlmpu_instruction_counts
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
         "$dir/bench/tlmpu_instruction_counts" >"$out/stdout" 2>"$out/valgrind" || {
  cat "$out/stdout" "$out/valgrind"
  echo "instruction counts: the workloads failed"
  exit 1
}
runs=$(sed -n 's/^runs per workload: //p' "$out/stdout")
# One dump per workload: its name in the trigger line, its count in totals.
measured=$(for part in "$out"/cg.*; do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$part")
  total=$(sed -n 's/^totals: //p' "$part")
  if [ -n "$name" ]; then
    echo "$name $((total / runs))"
  fi
done | sort)

if [ "$update" = 1 ]; then
  {
    echo "# Instructions per call (callgrind, Release build), written by"
    echo "# scripts/check-instructions.sh --update. A count 3% above its line fails."
    echo "$measured"
  } >"$thresholds"
  echo "$measured"
  echo "instruction counts written to $thresholds"
  exit 0
fi

failed=0
printf '%-22s %12s %12s %8s\n' workload instructions threshold change
while read -r name count; do
  limit=$(awk -v n="$name" '$1 == n { print $2 }' "$thresholds")
  if [ -z "$limit" ]; then
    printf '%-22s %12s %12s %8s\n' "$name" "$count" "-" "no threshold"
    failed=1
    continue
  fi
  change=$(awk -v c="$count" -v l="$limit" 'BEGIN { printf "%+.1f%%", (c - l) * 100 / l }')
  verdict=ok
  if [ $((count * 100)) -gt $((limit * 103)) ]; then
    verdict="FAILED (over 3%)"
    failed=1
  fi
  printf '%-22s %12s %12s %8s %s\n' "$name" "$count" "$limit" "$change" "$verdict"
done <<<"$measured"
if [ "$failed" != 0 ]; then
  echo "instruction counts: a count rose more than 3% above bench/instruction_thresholds.txt"
  exit 1
fi
echo "instruction counts: all within 3% of their thresholds"
