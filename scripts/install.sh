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

# The language Sentora speaks to this user: the one chosen in the app (the "lingua" key of its
# settings), else SENTORA_LINGUA, else the first preferred language of the session.
lingua_scelta() {
  local impostazioni="${XDG_CONFIG_HOME:-${HOME:-}/.config}/$id_app.ini" riga valore="" sezione=General
  case "${XDG_CONFIG_HOME:-}" in /*) ;; *) impostazioni="${HOME:-}/.config/$id_app.ini" ;; esac
  if [ -f "$impostazioni" ]; then
    while IFS= read -r riga || [ -n "$riga" ]; do
      riga="${riga%$'\r'}"
      case "$riga" in
        \[*\]) sezione="${riga#[}"; sezione="${sezione%]}" ;;
        lingua=*|"lingua "*) [ "$sezione" = General ] && valore="$(printf '%s' "${riga#*=}" | tr -d ' "')" ;;
      esac
    done < "$impostazioni"
  fi
  case "$valore" in it*) echo it; return ;; en*) echo en; return ;; esac
  if [ -n "${SENTORA_LINGUA+x}" ]; then valore="$SENTORA_LINGUA"
  else
    local v
    for v in "${LANGUAGE:-}" "${LC_ALL:-}" "${LC_MESSAGES:-}" "${LANG:-}"; do
      v="${v%%:*}"
      case "$v" in ""|C|POSIX|C.*) continue ;; esac
      valore="$v"; break
    done
  fi
  case "$valore" in it*) echo it ;; *) echo en ;; esac
}
lingua="$(lingua_scelta)"
# t "<Italian>" "<English>": the text in the user's language.
t() { if [ "$lingua" = it ]; then printf '%s' "$1"; else printf '%s' "$2"; fi; }

sistema=0
rimuovi=0
sorgente=""
for a in "$@"; do
  case "$a" in
    --sistema) sistema=1 ;;
    --rimuovi) rimuovi=1 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "install.sh: $(t "opzione sconosciuta" "unknown option"): $a" >&2; exit 2 ;;
    *) sorgente="$a" ;;
  esac
done

if [ "$sistema" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "install.sh: $(t "--sistema va eseguito da root (sudo)" "--sistema needs root (sudo)")" >&2; exit 1; }
  destinazione=/opt/Sentora.app
  lanciatori=/usr/share/applications
else
  [ -n "${HOME:-}" ] && [ -d "$HOME" ] || { echo "install.sh: $(t "HOME non è una cartella" "HOME is not a folder")" >&2; exit 1; }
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
    echo "$(t "Sentora non è installato in" "Sentora is not installed in") $destinazione."
    exit 0
  fi
  ferma
  hook="$destinazione/Contents/Helpers/sentora-hook"
  if [ -x "$hook" ]; then
    while IFS=$'\t' read -r agente stato; do
      [ "$stato" = collegato ] || continue
      "$hook" agenti scollega "$agente" >/dev/null || echo "install.sh: $agente $(t "resta collegato a" "stays linked to") $hook" >&2
    done < <("$hook" agenti stato 2>/dev/null || true)
  fi
  if [ "$sistema" = 0 ] && nostra "$voce_avvio"; then rm -f "$voce_avvio"; fi
  if nostra "$lanciatore"; then rm -f "$lanciatore"; fi
  rm -rf "$destinazione"
  if [ "$sistema" = 0 ]; then rmdir "$HOME/Applications" 2>/dev/null || true; fi
  echo "$(t "Sentora tolto da" "Sentora removed from") $destinazione."
  exit 0
fi

sorgente="${sorgente:-$radice/build/Sentora.app}"
[ -x "$sorgente/Contents/MacOS/Sentora" ] && [ -x "$sorgente/Contents/Helpers/sentora-hook" ] || {
  echo "install.sh: $sorgente $(t "non c'è (lo prepara scripts/build.sh Sentora)" "is missing (build it with scripts/build.sh Sentora)")" >&2
  exit 1
}
case "$destinazione" in *$'\n'*) echo "install.sh: $(t "il percorso contiene un a capo" "the path holds a line break")" >&2; exit 1 ;; esac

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
echo "$(t "Sentora installato in" "Sentora installed in") $destinazione ($(t "voce nel menu delle applicazioni" "applications menu entry"): $lanciatore)."

if [ "$sistema" = 1 ]; then
  t "Ogni utente lo avvia dal menu delle applicazioni; al primo avvio si aggiunge agli elementi di login." \
    "Each user starts it from the applications menu; at its first start it adds itself to the login items."
  echo
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  t "Nessuno schermo: avvia Sentora dal menu delle applicazioni; al primo avvio si aggiunge agli elementi di login." \
    "No display: start Sentora from the applications menu; at its first start it adds itself to the login items."
  echo
  exit 0
fi
# Started once on its own, outside this terminal's session: at its first start it registers its
# login item.
setsid "$programma" </dev/null >/dev/null 2>&1 &
for i in $(seq 100); do
  [ -f "$voce_avvio" ] && break
  sleep 0.1
done
# Said as it is: running or not, starting at login or not.
for i in $(seq 20); do
  [ -n "$(processi)" ] && break
  sleep 0.1
done
if [ -z "$(processi)" ]; then
  t "Sentora non è partito: avvialo dal menu delle applicazioni." "Sentora did not start: start it from the applications menu."
  echo
elif nostra "$voce_avvio" && ! grep -qiE '^(Hidden=true|X-GNOME-Autostart-enabled=false)' "$voce_avvio"; then
  echo "$(t "Sentora è in funzione e parte a ogni accesso" "Sentora is running and starts at every login") ($voce_avvio)."
else
  t "Sentora è in funzione; non parte da solo all'accesso (si attiva nelle impostazioni di Sentora, sezione Avvio)." \
    "Sentora is running; it does not start by itself at login (switch that on in Sentora's settings, Startup)."
  echo
fi
