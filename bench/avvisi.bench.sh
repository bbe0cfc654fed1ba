#!/usr/bin/env bash
# The deletion notices' 2 s check: idle, and while a new card waits, over 1,000 cards and
# 20,000 agent lines.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
"$SENTORA_BENCH_BUILD/bench/sentora-bench-avvisi" 200
