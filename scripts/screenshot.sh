#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot.png: Morvanta under a private X server, after "OK"
# on its sample text.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

morvanta_install_deps xvfb xdotool imagemagick x11-utils
morvanta_build >/dev/null

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$app" "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display

# Wait for the server, then for the window.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/bin/morvanta &
app=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Morvanta 1\.0$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }

# "OK" sits at 600,392 and is 75 by 25.
xdotool mousemove --window "$window" 637 404 click 1
sleep 0.5
import -window "$window" docs/screenshot.png
echo "docs/screenshot.png"
