#!/usr/bin/env bash
# The settings window in one process: a rescan of the maker's tools over 200 applications and the
# window's opening (setup model refresh, rescan, paint).
set -euo pipefail
"$SENTORA_BENCH_BUILD/bench/sentora-bench-impostazioni" 50
