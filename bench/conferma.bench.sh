#!/usr/bin/env bash
# The request watcher: a tick with 100 and with 10,000 names in the requests folder, a tick with
# a request on screen, the first window build, and the time from the hook's rename of a request
# to the window on screen (real 0.5 s timer and folder watch; the hook polls for the answer every
# 250 ms).
set -euo pipefail
"$SENTORA_BENCH_BUILD/bench/sentora-bench-conferma" "$SENTORA_BENCH_BUILD/Sentora.app/Contents/Resources/simboli"
