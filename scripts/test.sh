#!/usr/bin/env bash
# Set up, build everything (the bundle, the tests, the benchmarks) and run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
