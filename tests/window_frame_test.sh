#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window under a real X server and window manager (openbox), started
# many times in a row, some of them on a machine kept busy: each time its
# whole frame, title bar included, ends up centred on the screen. At a
# scale factor of 2 on a screen smaller than the window, the title bar
# stays on the screen. The desktop names the window by the bare
# application title.
#   window_frame_test.sh MORVANTA [STARTS]
set -uo pipefail
bin=$1
starts=${2:-12}
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || {
    echo "window frame: $tool is not installed" >&2
    exit 1
  }
done
work=$(mktemp -d)
pids=()
load=()
trap 'kill "${pids[@]}" "${load[@]}" 2>/dev/null; rm -rf "$work"' EXIT
status=0
fail() {
  echo "window frame: $*" >&2
  status=1
}

# A display of its own with a window manager: -displayfd tells which
# number the server took; openbox names its theme on the root window once
# it manages the screen.
display() {
  local size=$1 file=$work/display.$1
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$file" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$file")
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  timeout 20 bash -c 'until xprop -root _OB_THEME 2>/dev/null | grep -q =; do sleep 0.05; done'
}

# Starts the window and prints where its frame settled: "x y width height",
# after the position has held for half a second.
settle() {
  "$bin" >"$work/log" 2>&1 &
  local app=$! window= last= now= held=0
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^Morvanta 1\.0$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    kill "$app" 2>/dev/null
    echo "none"
    return
  fi
  timeout 20 bash -c "until xprop -id $window _NET_FRAME_EXTENTS | grep -q =; do sleep 0.05; done"
  local left right top bottom
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  for _ in $(seq 100); do
    now=$(xwininfo -id "$window" | awk -v l="$left" -v t="$top" -v r="$right" -v b="$bottom" '
      /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
      /Width:/ { w = $2 } /Height:/ { h = $2 }
      END { print x - l, y - t, w + l + r, h + t + b }')
    if [ "$now" = "$last" ]; then
      held=$((held + 1))
      [ "$held" -ge 10 ] && break
    else
      held=0 last=$now
    fi
    sleep 0.05
  done
  [ "$held" -ge 1 ] && [ "$(xprop -id "$window" _NET_WM_ICON_NAME)" != '_NET_WM_ICON_NAME(UTF8_STRING) = "Morvanta"' ] &&
    echo "icon name is not Morvanta" >&2
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  echo "$now"
}

display 1024x768
for ((n = 1; n <= starts; n++)); do
  # Every other start on a busy machine, where the frame comes late.
  if ((n % 2 == 0)); then
    for _ in 1 2 3 4; do
      (while :; do :; done) &
      load+=($!)
    done
  fi
  read -r x y w h < <(settle)
  kill "${load[@]}" 2>/dev/null
  load=()
  [ "$x" = none ] && { fail "start $n: the window did not appear: $(cat "$work/log")"; continue; }
  wantX=$(((1024 - w) / 2)) wantY=$(((768 - h) / 2))
  if [ $((x - wantX)) -lt -1 ] || [ $((x - wantX)) -gt 1 ] ||
    [ $((y - wantY)) -lt -1 ] || [ $((y - wantY)) -gt 1 ]; then
    fail "start $n: frame ${w}x$h at $x,$y, want $wantX,$wantY"
  fi
done

# Twice the size on a screen that cannot hold it: the title bar stays on.
display 1280x800
read -r x y w h < <(QT_SCALE_FACTOR=2 settle)
if [ "$x" = none ] || [ "$x" -lt 0 ] || [ "$y" -lt 0 ]; then
  fail "at scale 2 the frame ${w}x$h is at $x,$y, off the screen"
fi
[ "$status" -eq 0 ] && echo "window frame: ok ($starts starts)"
exit "$status"
