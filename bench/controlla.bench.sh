#!/usr/bin/env bash
# "controlla claude" with the shipped rules file and no app running: a harmless Bash
# command (a real Claude Code input), one of 10,000 characters and one of 1 MB, beside
# /bin/true run alternately with them.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
casa_temporanea
mkdir -p "$SENTORA_CASA/Projects/app"
breve="$(dirname "$0")/../tests/fixtures/agents/claude-PreToolUse-Bash-allowed.json"
lungo="$tmp/lungo.json"
enorme="$tmp/enorme.json"
python3 - "$lungo" "$enorme" "$SENTORA_CASA/Projects/app" <<'PY'
import json, sys
pezzo = "cd src/modulo && ls -la build/out && grep -rn 'funzione(x)' lib/*.c | head -n 20 && echo \"fatto $i\"; "
for file, n in ((sys.argv[1], 10000), (sys.argv[2], 1000000)):
    comando = (pezzo * (n // len(pezzo) + 1))[:n]
    json.dump({"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": comando},
               "cwd": sys.argv[3], "session_id": "bench"}, open(file, "w"))
PY
# Each run of the hook follows one of /bin/true, so both see the same load.
misura --accanto /bin/true "sentora-hook controlla claude (harmless Bash)" 500 "$breve" \
  "$SENTORA_BENCH_HOOK" controlla claude
misura --accanto /bin/true "sentora-hook controlla claude (10,000 characters)" 100 "$lungo" \
  "$SENTORA_BENCH_HOOK" controlla claude
misura --accanto /bin/true "sentora-hook controlla claude (1 MB)" 5 "$enorme" \
  "$SENTORA_BENCH_HOOK" controlla claude
