#!/usr/bin/env bash
# The check of a Bash action as the rule table makes it, in one process (bench/controlli.cpp):
# a recorded harmless command, 10,000 characters, 100 KB and 1 MB; then, with valgrind
# installed, the instructions of one fresh process running only one side, the table or the
# check the hook runs today, on the same texts (a count that the machine's load does not move),
# beside those of a process that runs neither (the yardstick: start, rules file, input).
set -euo pipefail
prog="$SENTORA_BENCH_BUILD/bench/sentora-bench-controlli"
source "$(dirname "$0")/comune.sh"
casa_temporanea
mkdir -p "$SENTORA_CASA/Projects/app"
cwd="$SENTORA_CASA/Projects/app"
"$prog" "$cwd" 11
command -v valgrind >/dev/null || exit 0
conta() { # side text: instructions of the whole process
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$prog" "$cwd" --una "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
printf '%-12s %16s %16s %16s %7s\n' text "neither instr" "today instr" "table instr" ratio
for testo in breve 10000 100000; do
  z=$(conta nessuno "$testo"); v=$(conta vecchio "$testo"); n=$(conta nuovo "$testo")
  printf '%-12s %16s %16s %16s %6s%%\n' "$testo" "$z" "$v" "$n" "$((100 * (n - z) / (v - z)))"
done
echo "(ratio: the table's instructions over today's, the yardstick taken from both)"
