#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need (Debian, as root or with sudo).
set -euo pipefail
pacchetti=(cmake g++ make pkg-config nlohmann-json3-dev libpcre2-dev googletest libgtest-dev
           dash zsh shfmt hyperfine time bc python3)
mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || mancanti+=("$p")
done
if [ ${#mancanti[@]} -gt 0 ]; then
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  echo "Installing: ${mancanti[*]}"
  $sudo_ apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq "${mancanti[@]}" >/dev/null
fi
