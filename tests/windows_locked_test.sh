#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# -i on a file that another program holds open, as an editor does (others
# may read it, not replace it): reported, the file left as it was, no
# temporary file left; once let go, the same command rewrites it.
#
#   windows_locked_test.sh morvanta-strip.exe hold_file.exe
set -uo pipefail
exe=$(realpath "$1")
hold=$(realpath "$2")
work=$(mktemp -d /tmp/morvanta-locked.XXXXXX)
trap 'exec 3>&-; wait; rm -rf "$work" "$work.orig"' EXIT
cd "$work"
printf 'x := 1; { c }\r\n' >held.pas
cp held.pas "$work.orig"

exec 3> >(wine "$hold" held.pas mark)
for ((i = 0; i < 600; i++)); do
  [ -e mark ] && break
  sleep 0.1
done
[ -e mark ] || { echo "the holder did not start" >&2; exit 1; }

fail=0
wine "$exe" -i held.pas 2>err
rc=$?
[ "$rc" = 1 ] || { echo "exit status $rc, wanted 1" >&2; fail=1; }
[ "$(cat err)" = "morvanta-strip: held.pas: in use by another program" ] ||
  { echo "stderr: $(cat err)" >&2; fail=1; }
cmp -s held.pas "$work.orig" || { echo "the held file changed" >&2; fail=1; }
[ "$(ls -A | sort | tr '\n' ' ')" = "err held.pas mark " ] ||
  { echo "left behind: $(ls -A)" >&2; fail=1; }

exec 3>&-
wait
wine "$exe" -i held.pas || fail=1
[ "$(od -An -c held.pas | tr -s ' ')" = " x : = 1 ; \r \n" ] ||
  { echo "not rewritten once let go:$(od -An -c held.pas)" >&2; fail=1; }
exit $fail
