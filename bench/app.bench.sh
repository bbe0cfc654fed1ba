#!/usr/bin/env bash
# The tray app: time from launch to its icon embedded in the tray with an empty day, with a day
# of 100,000 lines (about 19 MB) and with the same lines written within one minute (a burst; for
# both, also the time until the day is read, when the label first counts its items to look at),
# and its resident memory once idle, beside a bare Qt program that shows one tray icon, all
# measured in this run on the same headless desktop (Xvfb, openbox, trayer, a private bus with
# no services). Each launch's ratio to the bare program is printed too.
# The app runs from a copy of the bundle whose observer is a stub, in a temporary home.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
B=$SENTORA_BENCH_BUILD
RUNS=${SENTORA_BENCH_RUNS:-7}
dir=$(mktemp -d /tmp/sentora-bench-app.XXXXXX)
pids=()
fine() {
  # Stub observers left by an app that did not stop them (it stops them when it quits normally).
  [ -f "$dir/osservatori" ] && while read -r p; do kill "$p" 2>/dev/null || true; done <"$dir/osservatori"
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${SENTORA_BENCH_TIENI:-}" ] || rm -rf "$dir"
}
trap fine EXIT

# The desktop, each part waited for by a real signal.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dir/display")"
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$dir/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address=4 4>"$dir/bus-address" \
  >"$dir/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$dir/bus-address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus-address")
mkdir -p "$dir/xdg" && chmod 700 "$dir/xdg"
export XDG_RUNTIME_DIR="$dir/xdg" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 HOME="$dir/casa"
export XDG_CONFIG_HOME="$dir/casa/.config" XDG_CONFIG_DIRS="$dir/vuota" SENTORA_CASA="$dir/casa"
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORMTHEME SESSION_MANAGER || true
mkdir -p "$XDG_CONFIG_HOME" "$dir/vuota"
ob=(openbox --sm-disable)
[ -f /etc/xdg/openbox/rc.xml ] && ob+=(--config-file /etc/xdg/openbox/rc.xml)
"${ob[@]}" >"$dir/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
trayer --edge top --align right --widthtype pixel --width 240 --heighttype pixel --height 32 \
  --SetDockType true --SetPartialStrut true --transparent false >"$dir/trayer.log" 2>&1 &
pids+=($!)
"$B/bench/sentora-bench-vassoio" --pronto || { echo "no tray appeared"; exit 1; }

# The app's copy: a stub in place of the observer.
bundle="$dir/Sentora.app"
mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Helpers"
cp "$B/Sentora.app/Contents/MacOS/Sentora" "$bundle/Contents/MacOS/"
cp "$B/Sentora.app/Contents/Helpers/sentora-hook" "$bundle/Contents/Helpers/"
cp -r "$B/Sentora.app/Contents/Resources" "$bundle/Contents/" 2>/dev/null || true
printf '#!/bin/sh\necho $$ >> "%s"\nexec sleep 100000\n' "$dir/osservatori" >"$bundle/Contents/Helpers/sentora-osserva"
chmod +x "$bundle/Contents/Helpers/sentora-osserva"
printf '[General]\nconfigurazioneCompletata=true\n' >"$XDG_CONFIG_HOME/it.vandrel.sentora.ini"

# The busy days, made once and copied into each run's data folder.
"$B/bench/sentora-bench-registro" genera "$dir/giorno" >/dev/null
"$B/bench/sentora-bench-registro" genera "$dir/raffica" raffica >/dev/null
export SENTORA_REGOLE="$PWD/resources/regole.json"

rss() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
mediana() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.1f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# una KIND N: launch, wait for the icon (and for a busy day to be read), idle 2 s, read memory,
# stop. Prints "ms MiB [ms until the day was read]".
una() {
  local tipo=$1 n=$2 t0 t1 t2="" pid
  local eventi="$dir/eventi-$tipo-$n"
  [ "$tipo" = grande ] && cp -r "$dir/giorno/dati" "$dir/dati-grande-$n"
  [ "$tipo" = raffica ] && cp -r "$dir/raffica/dati" "$dir/dati-raffica-$n"
  # The copy written out first, so that its write-back does not land in the launch measured.
  sync -f "$dir" 2>/dev/null || sync
  t0=$(date +%s%3N)
  if [ "$tipo" = app ]; then
    SENTORA_DATI="$dir/dati-$n" SENTORA_PROVA_EVENTI="$eventi" "$bundle/Contents/MacOS/Sentora" >"$dir/app-$n.log" 2>&1 &
  elif [ "$tipo" = grande ] || [ "$tipo" = raffica ]; then
    SENTORA_DATI="$dir/dati-$tipo-$n" SENTORA_PROVA_EVENTI="$eventi" "$bundle/Contents/MacOS/Sentora" \
      >"$dir/$tipo-$n.log" 2>&1 &
  else
    "$B/bench/sentora-bench-vassoio" >"$eventi" 2>"$dir/nudo-$n.log" &
  fi
  pid=$!
  for _ in $(seq 400); do grep -q vassoio "$eventi" 2>/dev/null && break; sleep 0.01; done
  if [ "$tipo" = nudo ]; then
    t1=$(awk '/^vassoio/ { print $2; exit }' "$eventi")
  else
    t1=$(grep -o '"evento":"vassoio".*' "$eventi" | grep -o '"t":[0-9]*' | head -n1 | cut -d: -f2)
  fi
  if [ "$tipo" = grande ] || [ "$tipo" = raffica ]; then
    local letto='"daGuardare":[1-9][0-9]*,"evento":"etichetta"'
    for _ in $(seq 3000); do grep -q "$letto" "$eventi" 2>/dev/null && break; sleep 0.01; done
    t2=$(grep -o "$letto.*" "$eventi" | grep -o '"t":[0-9]*' | head -n1 | cut -d: -f2)
    t2=" $((t2 - t0))"
  fi
  sleep 2
  # The app runs as the child of its keeper (same name): its own memory is the figure.
  local proprio
  proprio=$(ps -o pid=,comm= --ppid "$pid" | awk '$2 == "Sentora" { print $1; exit }')
  echo "$((t1 - t0)) $(rss "${proprio:-$pid}")$t2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

: >"$dir/app.txt"
: >"$dir/nudo.txt"
: >"$dir/grande.txt"
: >"$dir/raffica.txt"
for n in $(seq "$RUNS"); do
  una nudo "$n" >>"$dir/nudo.txt"
  una app "$n" >>"$dir/app.txt"
  una grande "$n" >>"$dir/grande.txt"
  una raffica "$n" >>"$dir/raffica.txt"
done
nudo=$(cut -d' ' -f1 "$dir/nudo.txt" | mediana)
printf '%-62s %12s %8s %14s %14s\n' "" "launch (ms)" "x bare" "idle RSS (MiB)" "day read (ms)"
for tipo in nudo app grande raffica; do
  nome="bare Qt program, one tray icon"
  [ "$tipo" = app ] && nome="Sentora, empty day (target <= 1.3x bare / 60)"
  [ "$tipo" = grande ] && nome="Sentora, 100,000-line day (target <= 1.5x bare / 60)"
  [ "$tipo" = raffica ] && nome="Sentora, 100,000 lines within 1 minute (<= 1.5x bare / 60)"
  letto="-"
  [ "$tipo" = grande ] || [ "$tipo" = raffica ] && letto=$(cut -d' ' -f3 "$dir/$tipo.txt" | mediana)
  lancio=$(cut -d' ' -f1 "$dir/$tipo.txt" | mediana)
  printf '%-62s %12s %8s %14s %14s\n' "$nome" "$lancio" "$(awk -v a="$lancio" -v b="$nudo" 'BEGIN { printf "%.2f", a / b }')" \
    "$(cut -d' ' -f2 "$dir/$tipo.txt" | mediana)" "$letto"
done
echo "(medians of $RUNS runs each, alternating; launch = from the start of the process to the icon embedded in the tray)"
