#!/usr/bin/env bash
# The safety net on the check road: "controlla" with an Edit of a changed 1 MiB file against
# the same command with nothing to save, and the save alone in-process.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
"$SENTORA_BENCH_BUILD/bench/sentora-bench-rete" "$SENTORA_BENCH_HOOK" 200
