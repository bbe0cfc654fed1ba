#!/usr/bin/env bash
# The long robustness run: the whole app built with AddressSanitizer and UBSan, driven by random
# keys, clicks, wheel turns, resizes, language switches and closings over every window, on the
# headless desktop, for 20 minutes (or the minutes given), from a seed (given, or the clock's).
# The sanitized build lives in a tree of its own, build-sanitizzato: the app's code and its driver
# instrumented, the core and the helpers as the normal build makes them (from the compiler cache
# when one is there); the desktop and the checks are the suite's own test (app_scosse_test).
# It prints the run's report: events driven, windows visited, the longest stall of the event loop.
#
#   scripts/scosse.sh [minutes] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
minuti="${1:-20}"
seme="${2:-$(date +%s)}"
lavori="${SENTORA_LAVORI:-4}"

cmake -S . -B build-sanitizzato -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENTORA_SANITIZE_APP=ON -DSENTORA_TESTS=OFF >/dev/null
cmake --build build-sanitizzato -j"$lavori" --target sentora-scosse
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$lavori" --target app_scosse_test

risultato="$(mktemp /tmp/sentora-scosse.XXXXXX.json)"
echo "scosse: ${minuti} min, seme ${seme}"
SENTORA_SCOSSE_SECONDI=$((minuti * 60)) SENTORA_SCOSSE_SEME="$seme" \
SENTORA_SCOSSE_PROGRAMMA="$PWD/build-sanitizzato/scosse/sentora-scosse" \
SENTORA_SCOSSE_RISULTATO="$risultato" QT_QPA_PLATFORM=offscreen \
  build/tests/app_scosse_test --gtest_filter='Scosse.*'
echo "rapporto: $(cat "$risultato")"
