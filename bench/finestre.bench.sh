#!/usr/bin/env bash
# The app's windows at the sizes the issue names, in one process on the offscreen platform.
set -euo pipefail
"$SENTORA_BENCH_BUILD/bench/sentora-bench-finestre" rete 10000
"$SENTORA_BENCH_BUILD/bench/sentora-bench-finestre" cronologia 100000
"$SENTORA_BENCH_BUILD/bench/sentora-bench-finestre" menu 100000
