#!/usr/bin/env bash
# The shell lexer and the masking on commands of 100 KB and 1 MB (bench/lessico.cpp).
set -euo pipefail
"$SENTORA_BENCH_BUILD/bench/sentora-bench-lessico" 15
