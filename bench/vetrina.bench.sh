#!/usr/bin/env bash
# The showcase: the app in showcase mode, offscreen, in a temporary home, beside /bin/true:
# the four sections only (SENTORA_VETRINA_SOLO), and the whole run with a risky Claude Code input
# (the real hook asks, the confirmation window is saved and the request blocked). Median wall
# time and the largest peak resident memory of the app's process (GNU time) over the runs.
set -euo pipefail
B=$SENTORA_BENCH_BUILD
RUNS=${SENTORA_BENCH_RUNS:-3}
tmp=$(mktemp -d /tmp/sentora-bench-vetrina.XXXXXX)
trap 'sleep 1; rm -rf "$tmp"' EXIT
export HOME="$tmp/casa" SENTORA_CASA="$tmp/casa" SENTORA_SISTEMA="$tmp/sistema" SENTORA_LINGUA=it
export XDG_CONFIG_HOME="$tmp/casa/.config" XDG_RUNTIME_DIR="$tmp/xdg" DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/nessun-bus"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR SENTORA_PROVA_SCHERMO
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '{"session_id":"b","cwd":"%s/Projects/app","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"rm -rf ~/Documents"},"tool_use_id":"t"}' \
  "$HOME" >"$tmp/richiesta.json"

# misura LABEL PROGRAM [VAR=VALUE...]: every run on a fresh data folder and output folder.
misura() {
  local etichetta=$1 programma=$2
  shift 2
  for _ in $(seq "$RUNS"); do
    rm -rf "$tmp/dati" "$tmp/immagini"
    env SENTORA_DATI="$tmp/dati" SENTORA_VETRINA="$tmp/immagini" "$@" \
      /usr/bin/time -f '%e %M' -o "$tmp/tempo" "$programma" >/dev/null 2>&1 || true
    cat "$tmp/tempo"
    sleep 1 # the detached hook archives its request
  done | sort -n | awk -v e="$etichetta" '{ t[NR] = $1; if ($2 > m) m = $2 }
    END { printf "%-30s median %.2f s   peak %.1f MiB   (%d runs)\n", e, t[int((NR + 1) / 2)], m / 1024, NR }'
}
misura "/bin/true" /bin/true
misura "showcase, four sections" "$B/Sentora.app/Contents/MacOS/Sentora" SENTORA_VETRINA_SOLO=1
misura "showcase, all eleven images" "$B/Sentora.app/Contents/MacOS/Sentora" SENTORA_VETRINA_RICHIESTA="$tmp/richiesta.json"
