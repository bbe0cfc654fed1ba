#!/usr/bin/env bash
# The app's log model over a day of 100,000 lines (about 19 MB, 20,000 agent lines): beside the
# yardstick (reading the file, parsing its lines with simdjson), the first
# pass in a fresh process (three runs at once, three in the app's 20 ms slices), passes without
# and with 100 new lines, the correlation and the folding over every event, a whole-day load,
# and an agent's last action on that day. Then the same lines written within one minute (a
# burst), first pass beside its own yardstick, and the correlation of days from 100,000 to
# 1,000,000 lines.
set -euo pipefail
casa=$(mktemp -d /tmp/sentora-bench-registro-XXXXXX)
raffica=$(mktemp -d /tmp/sentora-bench-registro-XXXXXX)
trap 'rm -rf "$casa" "$raffica"' EXIT
export SENTORA_REGOLE="$PWD/resources/regole.json"
programma="$SENTORA_BENCH_BUILD/bench/sentora-bench-registro"
"$programma" genera "$casa"
"$programma" metro "$casa"
for _ in 1 2 3; do "$programma" primo "$casa"; done
for _ in 1 2 3; do "$programma" primo-a-pezzi "$casa"; done
"$programma" passi "$casa"
echo "-- the same lines within one minute"
"$programma" genera "$raffica" raffica
"$programma" metro "$raffica"
for _ in 1 2 3; do "$programma" primo "$raffica"; done
for _ in 1 2 3; do "$programma" primo-a-pezzi "$raffica"; done
"$programma" crescita "$raffica"
