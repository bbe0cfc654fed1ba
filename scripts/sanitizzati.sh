#!/usr/bin/env bash
# The whole suite once with the library's assertions and the sanitizers: a tree of its own,
# build-asan/ (Debug, so nlohmann-json's JSON_ASSERT and the C library's assert are on, with
# -D_GLIBCXX_ASSERTIONS and -O1), built with AddressSanitizer and UBSan (-DSENTORA_SANITIZE=ON),
# then the tests: the quick ones first (ctest -LE lento), the slow ones after.
# Usage: scripts/sanitizzati.sh [-jN] [ctest arguments...]
#   e.g. scripts/sanitizzati.sh -j4 -R Correlazione
# Every finding stops its test: a UBSan report aborts (halt_on_error), as does an assertion.
set -euo pipefail
cd "$(dirname "$0")/.."
lavori="-j$(nproc)"
if [ $# -gt 0 ] && [[ "$1" == -j* ]]; then
  lavori=$1
  shift
fi
# The sanitized programs run several times slower than plain ones, more so on a loaded machine:
# every wait of the tests and CTest's own limits grow by this factor (a whole number).
lentezza=${SENTORA_PROVA_LENTEZZA:-4}
scripts/setup.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSENTORA_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS=-O1 -D_GLIBCXX_ASSERTIONS" -DSENTORA_PROVA_LENTEZZA="$lentezza" >/dev/null
cmake --build build-asan "$lavori"
# A SIGSEGV that a test sends on purpose (a crash the keeper must notice) stays a SIGSEGV: with
# handle_segv the sanitizer would catch it and end the program with SIGABRT instead.
export SENTORA_PROVA_LENTEZZA=$lentezza
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:handle_segv=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-asan
stato=0
ctest --output-on-failure "$lavori" --timeout 1200 -LE lento "$@" || stato=1
ctest --output-on-failure "$lavori" --timeout 1800 -L lento "$@" || stato=1
exit $stato
