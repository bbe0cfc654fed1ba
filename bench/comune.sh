# Shared helpers for the benchmark scripts (sourced).
# misura [--accanto REFERENCE] LABEL RUNS STDIN_FILE PROGRAM [ARGS...]: median wall time of the whole process
# and its peak resident memory, over RUNS runs after a warm-up.
misura() {
  "$SENTORA_BENCH_BUILD/bench/sentora-bench-lancia" "$@"
}
