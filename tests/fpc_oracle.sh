#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The compiler as judge: each listed unit of fpc-source is compiled as it
# is and again, in the same folder, after morvanta-strip has run over it
# and the include files beside it; the two object files must be identical.
#
#   fpc_oracle.sh STRIP LIST [ENGINE-OPTION]
#
# LIST has a line per unit: its path below /usr/share/fpcsrc/<version>/, or
# below /usr/lib/lazarus/<version>/ when it starts with "lazarus:", and
# the dialect its include files are read in (the unit's own {$mode}). The
# unit itself starts in the compiler's default mode, fpc. ENGINE-OPTION is
# --exact (the default), --policies (the exact engine keeping headers,
# documentation comments and comments with marked words), --classic,
# --positions (--exact --keep-positions, compiled with line information,
# -g) or --lines (plain --exact, compiled with -g). Prints a line per unit
# that differs; exits 1 if any does, 2 if the setup is wrong.
set -uo pipefail

strip=$1
list=$2
engine=${3:---exact}
fpcsrc=$(ls -d /usr/share/fpcsrc/*/ 2>/dev/null | head -1)
lazarus=$(ls -d /usr/lib/lazarus/*/ 2>/dev/null | head -1)
src=$fpcsrc
if [ -z "$fpcsrc" ] || [ -z "$lazarus" ] || ! command -v fpc >/dev/null; then
  echo "fpc_oracle: needs fpc, fpc-source and lazarus-src" >&2
  exit 2
fi

work=$(mktemp -d /tmp/morvanta-oracle.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Copies the unit's folder (its units and include files, not below) into $1.
copy_folder() {
  mkdir -p "$1/out"
  find "$src$(dirname "$unit")" -maxdepth 1 -type f \
    \( -name '*.pp' -o -name '*.pas' -o -name '*.inc' \) -exec cp {} "$1/" \;
}

debug=()
case "$engine" in --positions | --lines) debug=(-g) ;; esac

compile() {
  (cd "$1" && fpc -Cn "${debug[@]}" -FUout -Fu. -Fi. "$(basename "$unit")" >"$1/log" 2>&1)
}

strip_in() {
  case "$engine" in
    --classic) "$strip" -i "$@" ;;
    --policies) "$strip" --exact --keep-header --keep-doc --keep-if=todo,copyright -i "$@" ;;
    --positions) "$strip" --exact --keep-positions -i "$@" ;;
    *) "$strip" --exact -i "$@" ;;
  esac
}

failed=0
checked=0
while read -r unit dialect; do
  case "$unit" in '' | '#'*) continue ;; esac
  src=$fpcsrc
  case "$unit" in lazarus:*) src=$lazarus unit=${unit#lazarus:} ;; esac
  name=$(basename "$unit")
  object="out/${name%.*}.o"
  # One folder for both compilations: with -g the object names it.
  base="$work/${name%.*}"
  copy_folder "$base"
  if ! compile "$base"; then
    echo "fpc_oracle: $unit does not compile as it is" >&2
    exit 2
  fi
  mv "$base/$object" "$work/before.o"
  rm -f "$base"/out/*
  incs=("$base"/*.inc)
  if [ "$engine" != --classic ]; then
    strip_in --dialect=fpc "$base/$name"
    [ -e "${incs[0]}" ] && strip_in --dialect="$dialect" "${incs[@]}"
  else
    strip_in "$base/$name"
    [ -e "${incs[0]}" ] && strip_in "${incs[@]}"
  fi
  checked=$((checked + 1))
  if ! compile "$base"; then
    echo "$unit: no longer compiles"
    failed=$((failed + 1))
  elif ! cmp -s "$work/before.o" "$base/$object"; then
    echo "$unit: compiles differently"
    failed=$((failed + 1))
  fi
  rm -rf "$base"
done <"$list"

echo "fpc_oracle: $checked units, $failed changed ($engine)"
[ "$failed" -eq 0 ]
