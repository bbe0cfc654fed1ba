#!/usr/bin/env bash
# Set up, build and start Sentora.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
app=build/Sentora.app/Contents/MacOS/Sentora
hook=build/Sentora.app/Contents/Helpers/sentora-hook
if [ -x "$app" ]; then
  exec "$app"
fi
# No tray app yet: show what the hook sees of the agents on this machine.
if "$hook" agenti stato 2>/dev/null; then
  echo
else
  "$hook" || true
fi
