#!/usr/bin/env bash
# The syntax tree beside today's lexer on the corpus and on long commands (bench/sintassi.cpp):
# times in one process, then, with valgrind installed, the instructions of each reader alone
# (callgrind counts only inside Sintassi::leggi or Lessico::analizza).
set -euo pipefail
cd "$(dirname "$0")/.."
programma="$SENTORA_BENCH_BUILD/bench/sentora-bench-sintassi"
corpus=tests/fixtures/differenziale.jsonl
"$programma" "$corpus" 15
command -v valgrind >/dev/null || exit 0
conta() { # reader, text: instructions inside the reader's entry point
  local funzione=$([ "$1" = albero ] && echo 'Sintassi::leggi*' || echo 'Lessico::analizza*')
  local uscita
  uscita=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$uscita" --collect-atstart=no --toggle-collect="$funzione" \
    "$programma" "$corpus" --una "$1" "$2" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  rm -f "$uscita"
}
printf '%-10s %16s %16s %7s\n' text "tree instr" "lexer instr" share
for testo in corpus 10000 102400; do
  a=$(conta albero "$testo"); l=$(conta lessico "$testo")
  printf '%-10s %16s %16s %6s%%\n' "$testo" "$a" "$l" "$((100 * a / l))"
done
