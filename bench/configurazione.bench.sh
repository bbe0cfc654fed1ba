#!/usr/bin/env bash
# The setup model in one process over a temporary home: the agents' refresh with a
# 100,000-line day in the log, applying the wizard's choices, one protected-folder switch.
set -euo pipefail
"$SENTORA_BENCH_BUILD/bench/sentora-bench-configurazione" 50
