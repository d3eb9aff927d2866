#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip beside the .exe's build: one folder holding the program
# (stripped, with no DLL beside it), README.txt, licence and manual.
#
#   windows_zip_test.sh CMAKE path/to/build-win/bin/morvanta-strip.exe
set -euo pipefail
cmake=$1
build=$(cd "$(dirname "$2")/.." && pwd)
zip=$(ls "$build"/morvanta-strip-*-win64.zip)
folder=$(basename "$zip" .zip)
listing=$("$cmake" -E tar tf "$zip" | sort)
expected=$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/morvanta-strip.exe" \
  "$folder/morvanta-strip.txt")
if [ "$listing" != "$expected" ]; then
  printf 'zip holds:\n%s\nwanted:\n%s\n' "$listing" "$expected" >&2
  exit 1
fi
work=$(mktemp -d /tmp/morvanta-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$cmake" -E tar xf "$zip")
# The manual and the README are for Windows: CRLF, and Windows's own words.
for text in morvanta-strip.txt README.txt; do
  if grep -q $'[^\r]$' "$work/$folder/$text"; then
    echo "$text has a line without CRLF" >&2
    exit 1
  fi
done
grep -q 'ReplaceFileW' "$work/$folder/morvanta-strip.txt"
grep -q -- '--keep-positions' "$work/$folder/morvanta-strip.txt"
! grep -q 'extended attributes' "$work/$folder/morvanta-strip.txt"
# Only system DLLs are imported: the C++ runtime is linked in.
imports=$(x86_64-w64-mingw32-objdump -p "$work/$folder/morvanta-strip.exe" | sed -n 's/^\tDLL Name: //p' |
  tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
for dll in $imports; do
  case $dll in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ntdll.dll | api-ms-win-*) ;;
    *)
      echo "morvanta-strip.exe needs $dll" >&2
      exit 1
      ;;
  esac
done
echo "zip: $(wc -c <"$zip") bytes; imports: $imports"
