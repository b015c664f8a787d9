#!/usr/bin/env bash
# Starts the program: a window where there is a display and the window was
# built, else the bridge alone, printing the address to open in a browser.
set -euo pipefail
exe=$1
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && "$exe" --has-window >/dev/null 2>&1; then
  exec "$exe"
fi
exec "$exe" --serve
