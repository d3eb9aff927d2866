#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The compiler as judge of the exact engine's corners: each program listed
# is compiled and run as it is and after `morvanta-strip --exact`; the
# object files and what the programs print must be identical.
#   exact_cases.sh STRIP LIST
# LIST has a line per program below exact-cases/ beside it, with the
# dialect the filter starts in, and maybe how it is judged:
#   (nothing)  the program alone is stripped; the include files are not
#   tree       the folder is stripped in place with -r, include files too
#   rejected   the compiler rejects the program, and must reject the copy
# Prints a line per program that differs; exits 1 if any does, 2 if the
# setup is wrong.
set -uo pipefail
strip=$1
list=$2
cases=$(dirname "$list")/exact-cases
command -v fpc >/dev/null || {
  echo "exact_cases: needs fpc" >&2
  exit 2
}
work=$(mktemp -d /tmp/morvanta-cases.XXXXXX)
trap 'rm -rf "$work"' EXIT

failed=0
checked=0
while read -r file dialect how; do
  case "$file" in '' | '#'*) continue ;; esac
  name=${file%.*}
  mkdir -p "$work/$name/orig" "$work/$name/strip"
  cp "$cases/$file" "$work/$name/orig/"
  # Include files are read as they are on both sides.
  cp "$cases"/*.inc "$cases"/*.INC "$work/$name/orig/"
  cp "$cases"/*.inc "$cases"/*.INC "$work/$name/strip/"
  if [ "$how" = tree ]; then
    cp "$cases/$file" "$work/$name/strip/"
    "$strip" -r --exact --dialect="$dialect" -i "$work/$name/strip"
  else
    "$strip" --exact --dialect="$dialect" "$cases/$file" >"$work/$name/strip/$file"
  fi
  for side in orig strip; do
    (cd "$work/$name/$side" && fpc -Cn "$file" >log 2>&1 && "./$name" >output 2>&1)
  done
  if [ "$how" = rejected ]; then
    checked=$((checked + 1))
    if [ -e "$work/$name/orig/output" ]; then
      echo "exact_cases: $file builds as it is" >&2
      exit 2
    elif [ -e "$work/$name/strip/output" ]; then
      echo "$file: builds once stripped"
      failed=$((failed + 1))
    fi
    continue
  fi
  if [ ! -e "$work/$name/orig/output" ]; then
    echo "exact_cases: $file does not build and run as it is" >&2
    exit 2
  fi
  checked=$((checked + 1))
  if [ ! -e "$work/$name/strip/output" ]; then
    echo "$file: no longer builds or runs"
    failed=$((failed + 1))
  elif ! cmp -s "$work/$name/orig/$name.o" "$work/$name/strip/$name.o" ||
    ! cmp -s "$work/$name/orig/output" "$work/$name/strip/output"; then
    echo "$file: compiles or runs differently"
    failed=$((failed + 1))
  fi
done <"$list"
echo "exact_cases: $checked programs, $failed changed"
[ "$failed" -eq 0 ]
