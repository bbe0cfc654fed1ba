#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need (Debian, as root or with sudo).
set -euo pipefail
# libpcre2-dev and libc6-dev (with g++) also hold the static archives the hook links.
pacchetti=(cmake g++ make pkg-config nlohmann-json3-dev libpcre2-dev googletest libgtest-dev
           dash zsh shfmt hyperfine time bc python3)
# The tray app (Qt 6 Widgets, simdjson, D-Bus, SVG symbols, the warning sound, Qt's Wayland
# platform, Qt's own words in Italian) and the headless desktops its end-to-end tests run on:
# Xvfb, a window manager, a tray host, a notification daemon, a bus; and sway with Xwayland, a
# virtual keyboard (wtype), screenshots (grim), a tray (waybar), a window that holds the focus
# (weston's demo clients) and what builds the tests' activation-token client (libwayland-dev,
# wayland-protocols).
scrivania=(qt6-base-dev qt6-svg-dev libsimdjson-dev libqt6svg6 libcanberra-dev sound-theme-freedesktop qt6-wayland
           xvfb xauth x11-utils xdotool wmctrl imagemagick openbox python3-xdg desktop-file-utils
           libx11-dev trayer dbus dbus-bin dbus-x11 python3-dbus python3-gi dunst libnotify-bin fonts-dejavu-core
           sway xwayland wtype grim waybar weston libwayland-dev wayland-protocols qt6-translations-l10n)
mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || mancanti+=("$p")
done
mancanti_scrivania=()
for p in "${scrivania[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || mancanti_scrivania+=("$p")
done
if [ ${#mancanti[@]} -gt 0 ] || [ ${#mancanti_scrivania[@]} -gt 0 ]; then
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  echo "Installing: ${mancanti[*]} ${mancanti_scrivania[*]}"
  $sudo_ apt-get update -qq
  if [ ${#mancanti[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq "${mancanti[@]}" >/dev/null
  fi
  if [ ${#mancanti_scrivania[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends \
      "${mancanti_scrivania[@]}" >/dev/null
  fi
fi
# The real-agent tests install Claude Code and Codex with npm (any Node.js from 18 on); a Node.js
# that came with its own npm (NodeSource) is left alone.
if ! command -v npm >/dev/null 2>&1; then
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  echo "Installing: nodejs npm"
  $sudo_ apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq nodejs npm >/dev/null
fi
