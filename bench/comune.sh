# Shared helpers for the benchmark scripts (sourced).
# misura [--accanto REFERENCE] LABEL RUNS STDIN_FILE PROGRAM [ARGS...]: median wall time of the whole process
# and its peak resident memory, over RUNS runs after a warm-up.
misura() {
  "$SENTORA_BENCH_BUILD/bench/sentora-bench-lancia" "$@"
}

# casa_temporanea: a throw-away folder in $tmp (removed on exit) holding the hook's home and data
# folder, the language Italian, and none of the caller's rules file, network settings or projects.
casa_temporanea() {
  tmp=$(mktemp -d)
  trap 'rm -rf -- "$tmp"' EXIT
  unset SENTORA_REGOLE SENTORA_RETE SENTORA_PROGETTI SENTORA_CARTELLA_PROGETTI
  export SENTORA_CASA="$tmp/casa" SENTORA_DATI="$tmp/dati" SENTORA_LINGUA=it
}
