#!/usr/bin/env bash
# Writes every image of the app into a folder: <cartella>/it and <cartella>/en, each in the light
# ("<nome>.png") and the dark ("<nome>-scuro.png") appearance. The app runs in showcase mode,
# offscreen, with its fixed look (Fusion, fixed palettes, DejaVu Sans), in a throw-away home that
# holds a small morning of agent work made by the real hook: Claude Code linked, a few commands,
# an edit kept by the safety net, a protected folder touched while the app was off. The day's
# clock times are pinned and every run starts from the same data, so two runs on the same day
# give the same pictures. Nothing outside the throw-away home is read or written.
#
#   scripts/vetrina.sh <cartella> [bundle]     (bundle: build/Sentora.app by default)
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
uscita="${1:?uso: scripts/vetrina.sh <cartella> [bundle]}"
bundle="${2:-$radice/build/Sentora.app}"
app="$bundle/Contents/MacOS/Sentora"
hook="$bundle/Contents/Helpers/sentora-hook"
[ -x "$app" ] && [ -x "$hook" ] || { echo "vetrina.sh: manca $app (scripts/build.sh)" >&2; exit 1; }
mkdir -p "$uscita"
uscita="$(cd "$uscita" && pwd)"

# A fixed place, since the home's path shows in the pictures; one run at a time.
base="${TMPDIR:-/tmp}/sentora-vetrina-$(id -u)"
exec 9>"$base.lock"
flock -n 9 || { echo "vetrina.sh: un'altra vetrina è in corso" >&2; exit 1; }
rm -rf "$base"
mkdir -m 700 "$base"
trap 'rm -rf "$base" "$base.lock"' EXIT
casa="$base/casa"
progetto="$casa/Projects/app"
export HOME="$casa" SENTORA_CASA="$casa" SENTORA_SISTEMA="$base/sistema" SENTORA_DATI="$base/dati"
export XDG_CONFIG_HOME="$casa/.config" XDG_DATA_HOME="$casa/.local/share" XDG_RUNTIME_DIR="$base/xdg"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$base/nessun-bus" SENTORA_LINGUA=it
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR SENTORA_PROVA_SCHERMO
mkdir -p "$progetto/src" "$casa/.claude" "$casa/.codex" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'export function somma(a, b) {\n  return a + b;\n}\n' > "$progetto/src/conti.js"
printf 'API_KEY=prova\n' > "$progetto/.env"

# Claude Code linked to this bundle's hook; Codex present but not linked.
"$hook" agenti collega claude >/dev/null

# One agent action through the real hook: <verbo> <agente> <evento> <strumento> <tool_input JSON>.
azione() {
  printf '{"session_id":"vetrina","cwd":"%s","hook_event_name":"%s","tool_name":"%s","tool_input":%s,"tool_use_id":"t"}' \
    "$progetto" "$3" "$4" "$5" | "$hook" "$1" "$2" >/dev/null 2>&1 || true
}
azione controlla claude PreToolUse Bash '{"command":"npm test"}'
azione registra claude PostToolUse Bash '{"command":"npm test"}'
azione controlla claude PreToolUse Edit "{\"file_path\":\"$progetto/src/conti.js\",\"old_string\":\"a + b\",\"new_string\":\"Number(a) + Number(b)\"}"
sed -i 's/a + b/Number(a) + Number(b)/' "$progetto/src/conti.js"
azione registra claude PostToolUse Edit "{\"file_path\":\"$progetto/src/conti.js\",\"old_string\":\"a + b\",\"new_string\":\"Number(a) + Number(b)\"}"
azione controlla claude PreToolUse Bash '{"command":"git status"}'
azione registra claude PostToolUse Bash '{"command":"git status"}'
azione controlla claude PreToolUse Read "{\"file_path\":\"$progetto/.env\"}"
azione controlla claude PreToolUse Bash '{"command":"rm -rf ~/Documents/appunti-vecchi"}'
azione controlla codex PreToolUse Bash '{"command":"cargo build --release"}'
azione registra codex PostToolUse Bash '{"command":"cargo build --release"}'

# The day's clock times pinned: 09:12:00, then a minute and a half apart, in order; the safety
# net's copy at 09:13:30.
python3 - "$SENTORA_DATI" <<'PY'
import json, os, sys, datetime
dati = sys.argv[1]
zona = datetime.datetime.now().astimezone().tzinfo
for su, _, nomi in os.walk(os.path.join(dati, "rete")):
    if "scheda.json" in nomi:
        scheda = os.path.join(su, "scheda.json")
        s = json.load(open(scheda, encoding="utf-8"))
        quando = datetime.datetime.combine(datetime.date.today(), datetime.time(9, 13, 30), tzinfo=zona)
        s["ts"] = quando.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        with open(scheda, "w", encoding="utf-8") as f:
            json.dump(s, f, ensure_ascii=False, indent=2, sort_keys=True)
            f.write("\n")
cartella = os.path.join(dati, "registro")
for nome in os.listdir(cartella):
    if not nome.endswith(".jsonl"):
        continue
    giorno = datetime.date.fromisoformat(nome[:-6])
    inizio = datetime.datetime.combine(giorno, datetime.time(9, 12), tzinfo=zona)
    righe = [json.loads(r) for r in open(os.path.join(cartella, nome), encoding="utf-8") if r.strip()]
    with open(os.path.join(cartella, nome), "w", encoding="utf-8") as f:
        for i, r in enumerate(righe):
            ora = (inizio + datetime.timedelta(seconds=90 * i)).astimezone(datetime.timezone.utc)
            r["ts"] = ora.strftime("%Y-%m-%dT%H:%M:%S.000Z")
            f.write(json.dumps(r, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n")
PY
cp -a "$SENTORA_DATI" "$base/dati-iniziali"

# The request the confirmation image shows: a protected folder deleted from the project.
richiesta="$base/richiesta.json"
printf '{"session_id":"vetrina","cwd":"%s","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"rm -rf ~/Documents"},"tool_use_id":"t"}' \
  "$progetto" > "$richiesta"

stato=0
for lingua in it en; do
  for scuro in 0 1; do
    rm -rf "$SENTORA_DATI" && cp -a "$base/dati-iniziali" "$SENTORA_DATI"
    SENTORA_LINGUA="$lingua" SENTORA_VETRINA="$uscita/$lingua" SENTORA_VETRINA_SCURO="$scuro" \
      SENTORA_VETRINA_RICHIESTA="$richiesta" "$app" 2>"$base/errori" || stato=1
    grep '^vetrina:' "$base/errori" >&2 || true
  done
done
exit "$stato"
