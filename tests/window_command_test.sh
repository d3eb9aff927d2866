#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window program as a command, with no display at all: --help and
# --version print and succeed, and otherwise one line says what to do.
#   window_command_test.sh MORVANTA
set -uo pipefail
bin=$1
status=0
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
fail() {
  echo "$*" >&2
  status=1
}

out=$("${nodisplay[@]}" "$bin" --help) || fail "--help failed"
[[ $out == "Usage: morvanta "* ]] || fail "--help printed: $out"
out=$("${nodisplay[@]}" "$bin" --version) || fail "--version failed"
[[ $out == "morvanta 1."*"GPL version 3 or later"* ]] || fail "--version printed: $out"

err=$("${nodisplay[@]}" "$bin" 2>&1 >/dev/null)
code=$?
[ "$code" -eq 1 ] || fail "no display: exit status $code, want 1"
[ "$(wc -l <<<"$err")" -eq 1 ] && [[ $err == *"no display"*"xvfb-run morvanta"* ]] ||
  fail "no display: said: $err"
err=$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$bin" --ignored 2>&1 >/dev/null)
[[ $err == *"no display"* ]] || fail "xcb without DISPLAY: said: $err"

[ "$status" -eq 0 ] && echo "window command: ok"
exit "$status"
