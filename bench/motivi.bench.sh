#!/usr/bin/env bash
# The protected-folder reasons of 10,000 typical logged actions in one process, as the
# app's log reader asks for them; three runs, each on a fresh temporary home.
set -euo pipefail
for _ in 1 2 3; do
  "$SENTORA_BENCH_BUILD/bench/sentora-bench-motivi" 10000
done
