#!/usr/bin/env bash
# Installs the built Sentora for this user or for every user of the machine, and takes it away.
#
#   scripts/install.sh [bundle]                 per user: ~/Applications/Sentora.app and the launcher
#                                               ~/.local/share/applications/it.vandrel.sentora.desktop;
#                                               then starts it once, so it registers its login item
#   scripts/install.sh --sistema [bundle]       as root: /opt/Sentora.app and
#                                               /usr/share/applications/it.vandrel.sentora.desktop
#   scripts/install.sh --rimuovi [--sistema]    undoes it: stops that copy, removes its login item
#                                               (per user), its launcher and the copy
#
# bundle: build/Sentora.app by default (scripts/build.sh Sentora makes it). Installing over an
# earlier copy stops it and replaces it whole. Taking it away unlinks the agents linked to that
# copy's hook first (they would otherwise run a program that is gone); the action log, the safety
# net and the settings stay where they are (the settings' "Uninstall" removes them too).
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
id_app=it.vandrel.sentora

sistema=0
rimuovi=0
sorgente=""
for a in "$@"; do
  case "$a" in
    --sistema) sistema=1 ;;
    --rimuovi) rimuovi=1 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "install.sh: unknown option: $a" >&2; exit 2 ;;
    *) sorgente="$a" ;;
  esac
done

if [ "$sistema" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "install.sh: --sistema needs root (sudo)" >&2; exit 1; }
  destinazione=/opt/Sentora.app
  lanciatori=/usr/share/applications
else
  [ -n "${HOME:-}" ] && [ -d "$HOME" ] || { echo "install.sh: HOME is not a folder" >&2; exit 1; }
  destinazione="$HOME/Applications/Sentora.app"
  lanciatori="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
fi
programma="$destinazione/Contents/MacOS/Sentora"
lanciatore="$lanciatori/$id_app.desktop"
voce_avvio="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/$id_app.desktop"

# The processes running this copy's program, found by what they run, never by their name.
processi() {
  local modello="$programma"
  modello="${modello//\\/\\\\}"; modello="${modello//\*/\\*}"; modello="${modello//\?/\\?}"; modello="${modello//\[/\\[}"
  find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$modello" 2>/dev/null | cut -d/ -f3
  return 0
}

ferma() {
  local pid i
  local elenco
  elenco="$(processi)"
  [ -n "$elenco" ] || return 0
  for pid in $elenco; do kill -TERM "$pid" 2>/dev/null || true; done
  # The app ends within a second of SIGTERM; one that does not is not left to hold the old copy.
  for i in $(seq 50); do
    [ -n "$(processi)" ] || return 0
    sleep 0.1
  done
  for pid in $(processi); do kill -KILL "$pid" 2>/dev/null || true; done
}

# Whether a desktop entry starts this copy's program (so it is ours to remove).
nostra() {
  [ -f "$1" ] && grep -qF "$programma" "$1"
}

# A value for Exec: the program quoted, with the quoting and the string rules of desktop entries.
valore_exec() {
  local p="$1" q
  q="${p//\\/\\\\}"; q="${q//\"/\\\"}"; q="${q//\`/\\\`}"; q="${q//\$/\\\$}"; q="${q//%/%%}"
  q="\"$q\""
  printf '%s' "${q//\\/\\\\}"
}

if [ "$rimuovi" = 1 ]; then
  if [ ! -e "$destinazione" ] && [ ! -e "$lanciatore" ]; then
    echo "Sentora is not installed in $destinazione."
    exit 0
  fi
  ferma
  hook="$destinazione/Contents/Helpers/sentora-hook"
  if [ -x "$hook" ]; then
    while IFS=$'\t' read -r agente stato; do
      [ "$stato" = collegato ] || continue
      "$hook" agenti scollega "$agente" >/dev/null || echo "install.sh: $agente stays linked to $hook" >&2
    done < <("$hook" agenti stato 2>/dev/null || true)
  fi
  if [ "$sistema" = 0 ] && nostra "$voce_avvio"; then rm -f "$voce_avvio"; fi
  if nostra "$lanciatore"; then rm -f "$lanciatore"; fi
  rm -rf "$destinazione"
  if [ "$sistema" = 0 ]; then rmdir "$HOME/Applications" 2>/dev/null || true; fi
  echo "Sentora removed from $destinazione."
  exit 0
fi

sorgente="${sorgente:-$radice/build/Sentora.app}"
[ -x "$sorgente/Contents/MacOS/Sentora" ] && [ -x "$sorgente/Contents/Helpers/sentora-hook" ] || {
  echo "install.sh: $sorgente is missing (build it with scripts/build.sh Sentora)" >&2
  exit 1
}
case "$destinazione" in *$'\n'*) echo "install.sh: the path holds a line break" >&2; exit 1 ;; esac

# The copy is made beside its place and swapped in whole, so a half-copied bundle never runs.
mkdir -p "$(dirname "$destinazione")" "$lanciatori"
nuova="$(mktemp -d "$(dirname "$destinazione")/.Sentora.app.XXXXXX")"
trap 'rm -rf "$nuova"' EXIT
cp -a "$sorgente/." "$nuova/"
chmod 755 "$nuova"
ferma
rm -rf "$destinazione"
mv "$nuova" "$destinazione"
trap - EXIT

provvisorio="$(mktemp "$lanciatori/.$id_app.XXXXXX")"
cat > "$provvisorio" <<EOF
[Desktop Entry]
Type=Application
Version=1.4
Name=Sentora
GenericName=AI agent guard
GenericName[it]=Guardia degli agenti AI
Comment=Watches what AI agents do
Comment[it]=Controlla cosa fanno gli agenti AI
Exec=$(valore_exec "$programma")
TryExec=${programma//\\/\\\\}
Icon=${destinazione//\\/\\\\}/Contents/Resources/simboli/checkmark.shield.svg
Terminal=false
StartupNotify=false
Categories=Utility;
Keywords=agents;AI;hooks;safety;agenti;
EOF
chmod 644 "$provvisorio"
mv "$provvisorio" "$lanciatore"
echo "Sentora installed in $destinazione (applications menu entry: $lanciatore)."

if [ "$sistema" = 1 ]; then
  echo "Each user starts it from the applications menu; at its first start it adds itself to the login items."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: start Sentora from the applications menu; at its first start it adds itself to the login items."
  exit 0
fi
# Started once on its own, outside this terminal's session: at its first start it registers its
# login item.
setsid "$programma" </dev/null >/dev/null 2>&1 &
for i in $(seq 100); do
  [ -f "$voce_avvio" ] && break
  sleep 0.1
done
if nostra "$voce_avvio"; then
  echo "Sentora is running and starts at every login ($voce_avvio)."
else
  echo "Sentora is running."
fi
