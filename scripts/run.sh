#!/usr/bin/env bash
# Set up, build and start Sentora on the user's desktop. Only the bundle's programs are built (the
# tray app, the hook, the observer and their resources), not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh Sentora
app=build/Sentora.app/Contents/MacOS/Sentora
hook=build/Sentora.app/Contents/Helpers/sentora-hook
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The tray app needs a graphical session; the hook works without one.
  echo "No display: the Sentora tray app needs a desktop session (DISPLAY or WAYLAND_DISPLAY); agents' state below."
  "$hook" agenti stato || true
  exit 0
fi
exec "$app"
