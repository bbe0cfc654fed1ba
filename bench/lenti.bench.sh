#!/usr/bin/env bash
# The slowest checks we can build, through "sentora-hook controlla claude" with the shipped
# rules file and no app running, in a project of 4,800 folders (20 x 20 x 10): 1 MB of deep globs,
# 3,000 glob words in front of a deletion, 3,000 globstar words, a pipeline of 1 MB, and one glob
# 500,000 levels deep. Each must end close to the check's 8 s budget (what the budget cuts is
# asked as "comando non verificabile"); beside them the app's heartbeat period (2 s) and the age
# at which a heartbeat no longer counts (10 s), and /bin/true run alternately with them.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
casa_temporanea
progetto="$SENTORA_CASA/Projects/app"
for a in $(seq 1 20); do for b in $(seq 1 20); do
  mkdir -p "$progetto/d$a/e$b/f"{1,2,3,4,5,6,7,8,9,10}
done; done
python3 - "$tmp" "$progetto" <<'PY'
import json, sys
cartella, progetto = sys.argv[1], sys.argv[2]
def scrivi(nome, comando):
    json.dump({"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": comando},
               "cwd": progetto, "session_id": "bench"}, open(f"{cartella}/{nome}.json", "w"))
profonda = "/".join(["*"] * 40)
scrivi("globprofondi", "ls " + " ".join([profonda] * (1000000 // (len(profonda) + 1))) + "; rm -rf build")
scrivi("3000glob", "rm -rf " + " ".join(["*/*/*"] * 3000))
scrivi("globstar", "shopt -s globstar; ls " + " ".join(["**/*"] * 3000) + "; rm -rf build")
pezzo = "cat d1/e1 | "
scrivi("pipeline", pezzo * (1000000 // len(pezzo)) + "cat")
scrivi("globunico", "ls " + "/".join(["*"] * 500000) + "; rm -rf build")
PY
echo "heartbeat: one beat every 2 s; a beat older than 10 s means the app is off"
for nome in globprofondi 3000glob globstar pipeline globunico; do
  misura --accanto /bin/true "sentora-hook controlla claude ($nome, $(du -h "$tmp/$nome.json" | cut -f1))" \
    "${SENTORA_BENCH_RUNS:-3}" "$tmp/$nome.json" "$SENTORA_BENCH_HOOK" controlla claude
  echo "  verdict: $("$SENTORA_BENCH_HOOK" valuta < "$tmp/$nome.json" | python3 -c 'import json,sys; r=json.load(sys.stdin); print(r["motivo"] if r else "unasked")')"
done
