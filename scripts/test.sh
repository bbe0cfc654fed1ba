#!/usr/bin/env bash
# Set up, build everything (the bundle, the tests, the benchmarks) and run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
# The app's robustness run (Scosse.*) is left out here: run after the rest of the suite it can
# leave the app running past its end, which is not understood yet. Run it on its own with
# `ctest -R Scosse` or, longer and under the sanitizers, scripts/scosse.sh.
ctest --output-on-failure -j"$(nproc)" --timeout 600 -E '^Scosse\.'
