#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window under a real X server and window manager (openbox): its whole
# frame, title bar included, is centred on the screen, and the desktop
# names it by the bare application title.
#   window_frame_test.sh MORVANTA
set -uo pipefail
bin=$1
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || {
    echo "window frame: $tool is not installed" >&2
    exit 1
  }
done
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT

# A display of our own: -displayfd tells which number the server took.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
# Openbox names its theme on the root window once it manages the screen.
timeout 20 bash -c 'until xprop -root _OB_THEME 2>/dev/null | grep -q =; do sleep 0.05; done'
"$bin" >"$work/log" 2>&1 &
pids+=($!)
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Morvanta 1\.0$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || {
  echo "window frame: the window did not appear: $(cat "$work/log")" >&2
  exit 1
}
# The frame extents arrive once the window manager has framed the window.
timeout 20 bash -c "until xprop -id $window _NET_FRAME_EXTENTS | grep -q =; do sleep 0.05; done"
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
status=0
# The final position comes after the frame is known: wait until it settles.
for _ in $(seq 200); do
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')
  frameX=$((x - left)) frameY=$((y - top))
  wantX=$(((1024 - (681 + left + right)) / 2)) wantY=$(((768 - (423 + top + bottom)) / 2))
  [ $((frameX - wantX)) -ge -1 ] && [ $((frameX - wantX)) -le 1 ] &&
    [ $((frameY - wantY)) -ge -1 ] && [ $((frameY - wantY)) -le 1 ] && break
done
if [ $((frameY - wantY)) -lt -1 ] || [ $((frameY - wantY)) -gt 1 ] ||
  [ $((frameX - wantX)) -lt -1 ] || [ $((frameX - wantX)) -gt 1 ]; then
  echo "window frame: at $frameX,$frameY, want $wantX,$wantY (extents $left $right $top $bottom)" >&2
  status=1
fi
xprop -id "$window" _NET_WM_ICON_NAME | grep -q '= "Morvanta"$' || {
  echo "window frame: icon name is not Morvanta" >&2
  status=1
}
[ "$status" -eq 0 ] && echo "window frame: ok"
exit "$status"
