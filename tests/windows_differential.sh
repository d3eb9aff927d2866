#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows filter must write exactly the bytes the Linux one writes:
# both strip the same tree (the test fixtures and a spread of fpc-source
# files) into a folder of their own, classic, with -e and with --exact, and
# the folders must be identical.
#
#   windows_differential.sh LINUX-FILTER WINDOWS-FILTER.exe [COUNT]
#
# Runs the .exe under Wine in the caller's WINEPREFIX. COUNT fpc-source
# files (300 by default) are taken at even steps through the sorted list.
set -uo pipefail

linux=$1
exe=$2
count=${3:-300}
here=$(cd "$(dirname "$0")" && pwd)
fpcsrc=$(ls -d /usr/share/fpcsrc/*/ 2>/dev/null | head -1)
if [ -z "$fpcsrc" ] || ! command -v wine >/dev/null; then
  echo "windows_differential: needs fpc-source and wine" >&2
  exit 2
fi

work=$(mktemp -d /tmp/morvanta-windiff.XXXXXX)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/fixtures"
cp "$here"/exact-cases/* "$here/../data/sample.pas" "$tree/fixtures/"

mapfile -t all < <(cd "$fpcsrc" && find rtl packages compiler -type f \
  \( -iname '*.pas' -o -iname '*.pp' -o -iname '*.inc' \) | LC_ALL=C sort)
step=$(((${#all[@]} + count - 1) / count))
taken=0
for ((i = 0; i < ${#all[@]}; i += step)); do
  mkdir -p "$tree/fpc/$(dirname "${all[i]}")"
  cp "$fpcsrc/${all[i]}" "$tree/fpc/${all[i]}"
  taken=$((taken + 1))
done
files=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)
echo "windows_differential: $files files ($taken from fpc-source), $bytes bytes"

status=0
for mode in classic -e --exact; do
  args=()
  [ "$mode" = classic ] || args=("$mode")
  "$linux" -q -r "${args[@]}" -o "$work/linux$mode" "$tree" 2>"$work/linux.err"
  linux_rc=$?
  wine "$exe" -q -r "${args[@]}" -o "$work/windows$mode" "$tree" 2>"$work/windows.err"
  windows_rc=$?
  if [ "$linux_rc" != "$windows_rc" ]; then
    echo "$mode: exit status $linux_rc on Linux, $windows_rc on Windows" >&2
    cat "$work/linux.err" "$work/windows.err" >&2
    status=1
  fi
  if ! diff -rq "$work/linux$mode" "$work/windows$mode" >&2; then
    echo "$mode: the outputs differ" >&2
    status=1
  else
    echo "$mode: identical"
  fi
done
exit $status
