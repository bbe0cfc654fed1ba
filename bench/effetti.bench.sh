#!/usr/bin/env bash
# The evaluator of effects beside today's model of touches (bench/effetti.cpp): the 3,800 commands
# of the check's differential corpus, then one command of 10,000 characters, each fresh as in one
# check; and the instructions of a whole process doing only one side, counted by perf when present.
set -euo pipefail
prog="$SENTORA_BENCH_BUILD/bench/sentora-bench-effetti"
corpus="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/differenziale.jsonl"
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
export SENTORA_CASA="$tmp/casa"
mkdir -p "$SENTORA_CASA/Projects/app/src" "$SENTORA_CASA/Projects/app/build"
"$prog" "$corpus" "$SENTORA_CASA/Projects/app" 11
if command -v perf >/dev/null; then
  for lato in vecchio nuovo; do
    n=$(perf stat -x, -e instructions "$prog" "$corpus" "$SENTORA_CASA/Projects/app" 1 --solo "$lato" 2>&1 >/dev/null |
        awk -F, '/instructions/ {print $1}')
    echo "instructions of a whole process, $lato: $n"
  done
fi
