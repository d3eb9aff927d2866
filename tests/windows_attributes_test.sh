#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# -i keeps a file's hidden and system attributes, which Wine's
# ReplaceFileW drops; a file without them does not gain them.
#
#   windows_attributes_test.sh morvanta-strip.exe
set -uo pipefail
exe=$(realpath "$1")
work=$(mktemp -d /tmp/morvanta-attributes.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'h := 1; { c }\r\n' >hidden.pas
printf 'p := 1; { c }\r\n' >plain.pas
wine cmd /c attrib +h hidden.pas >/dev/null 2>&1
wine cmd /c attrib +s hidden.pas >/dev/null 2>&1

# The attribute letters attrib shows for a file, such as "ASH".
letters() { wine cmd /c attrib "$1" 2>/dev/null | tr -d '\r' | cut -c1-10 | tr -cd 'ARHS'; }

fail=0
before=$(letters hidden.pas)
case "$before" in *H*S* | *S*H*) ;; *) echo "setup: attributes '$before'" >&2; exit 2 ;; esac
plain=$(letters plain.pas)
wine "$exe" -i hidden.pas plain.pas || fail=1
[ "$(od -An -c hidden.pas | tr -s ' ')" = " h : = 1 ; \r \n" ] || { echo "hidden.pas not rewritten" >&2; fail=1; }
[ "$(letters hidden.pas)" = "$before" ] ||
  { echo "hidden.pas: attributes '$before' became '$(letters hidden.pas)'" >&2; fail=1; }
[ "$(letters plain.pas)" = "$plain" ] ||
  { echo "plain.pas: attributes '$plain' became '$(letters plain.pas)'" >&2; fail=1; }
exit $fail
