#!/usr/bin/env bash
# The agent links and the deletion-notice decision from the command line, beside /bin/true:
# "agenti stato" with all four agents linked, "agenti codex-da-approvare", and "rete scelta"
# / "rete avviso" on a store of 1,000 cards with 20,000 agent lines in today's log.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
casa_temporanea
export SENTORA_RETE="$tmp/rete" SENTORA_SISTEMA="$tmp/sistema"
mkdir -p "$SENTORA_CASA"/{.claude,.codex,.cursor,.gemini} "$SENTORA_CASA/Projects/app"
for a in claude codex cursor antigravity; do "$SENTORA_BENCH_HOOK" agenti collega "$a" >/dev/null; done
printf '[hooks.state."%s/.codex/hooks.json:post_tool_use:0:0"]\ntrusted_hash = "x"\n' "$SENTORA_CASA" \
  > "$SENTORA_CASA/.codex/config.toml"
id=$(python3 - "$SENTORA_RETE" "$SENTORA_DATI/registro" "$SENTORA_CASA/Projects/app" <<'PY'
import datetime, json, os, sys
rete, registro, app = sys.argv[1:]
oggi = datetime.date.today().isoformat()
os.makedirs(registro, exist_ok=True)
ts = datetime.datetime.now().astimezone().isoformat(timespec="seconds")
ultimo = None
for i in range(1000):
    ultimo = "%s/%06d-%06x" % (oggi, 100000 + i, i)
    os.makedirs(os.path.join(rete, ultimo))
    copie = [{"originale": "%s/f%d-%d.txt" % (app, i, k), "copia": "copia%s/f%d-%d.txt" % (app, i, k),
              "tipo": "file", "operazione": "cancellazione", "byte": 10, "file": 1} for k in range(3)]
    json.dump({"id": ultimo, "ts": ts, "agente": "claude", "strumento": "Bash", "comando": "rm f%d" % i,
               "cwd": app, "copie": copie, "saltati": [], "byte": 30},
              open(os.path.join(rete, ultimo, "scheda.json"), "w"))
with open(os.path.join(registro, oggi + ".jsonl"), "w") as f:
    for i in range(20000):
        f.write(json.dumps({"ts": ts.replace("+", ".000+", 1) if "+" in ts else ts, "fonte": "agente",
                            "agente": "claude", "strumento": "Bash", "cwd": app, "esito": "ok",
                            "comando": "ls -la %d" % i}, separators=(",", ":")) + "\n")
print(ultimo)
PY
)
misura "/bin/true" 300 /dev/null /bin/true
misura "sentora-hook agenti stato (4 agents linked)" 300 /dev/null "$SENTORA_BENCH_HOOK" agenti stato
misura "sentora-hook agenti codex-da-approvare" 300 /dev/null "$SENTORA_BENCH_HOOK" agenti codex-da-approvare
misura "sentora-hook rete avviso (1,000 cards)" 50 /dev/null "$SENTORA_BENCH_HOOK" rete avviso "$id"
misura "sentora-hook rete scelta (1,000 cards, 20,000 lines)" 50 /dev/null "$SENTORA_BENCH_HOOK" rete scelta "$id" 10
