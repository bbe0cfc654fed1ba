#!/usr/bin/env bash
# "registra claude" with a typical PostToolUse input, beside /bin/true.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SENTORA_CASA="$tmp/casa" SENTORA_DATI="$tmp/dati"
ingresso="$(dirname "$0")/../tests/fixtures/agents/claude-PostToolUse-Bash-allowed.json"
tempo_mediano "/bin/true" 300 "$ingresso" /bin/true
tempo_mediano "sentora-hook registra claude" 300 "$ingresso" "$SENTORA_BENCH_HOOK" registra claude
memoria_picco "/bin/true" "$ingresso" /bin/true
memoria_picco "sentora-hook registra claude" "$ingresso" "$SENTORA_BENCH_HOOK" registra claude
