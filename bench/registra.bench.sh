#!/usr/bin/env bash
# "registra claude" with a typical PostToolUse input, beside /bin/true.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SENTORA_CASA="$tmp/casa" SENTORA_DATI="$tmp/dati"
ingresso="$(dirname "$0")/../tests/fixtures/agents/claude-PostToolUse-Bash-allowed.json"
misura "/bin/true" 500 "$ingresso" /bin/true
misura "sentora-hook registra claude" 500 "$ingresso" "$SENTORA_BENCH_HOOK" registra claude
