#!/usr/bin/env bash
# Runs every benchmark: builds a release tree in build-bench/, then each bench/*.bench.sh
# in turn. Each script prints its own figures beside /bin/true measured in the same run.
# Usage: bench/run.sh [name...]   (e.g. bench/run.sh registra)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSENTORA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
export SENTORA_BENCH_BUILD="$PWD/build-bench"
export SENTORA_BENCH_HOOK="$PWD/build-bench/Sentora.app/Contents/Helpers/sentora-hook"

scelti=("$@")
for script in bench/*.bench.sh; do
  nome=$(basename "$script" .bench.sh)
  if [ ${#scelti[@]} -gt 0 ] && [[ ! " ${scelti[*]} " =~ " $nome " ]]; then continue; fi
  echo "== $nome"
  bash "$script"
done
