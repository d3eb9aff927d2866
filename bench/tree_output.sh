#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `morvanta-strip -r -o DIR` on a tree of small files: once into a
# fresh folder (new files, not synced) and once over the outputs of the run
# before (replaced files, each synced before its rename).
# Usage: bench/tree_output.sh [FILES] [FOLDER]   FOLDER: where the tree goes
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-2000}
bin=build/bin/morvanta-strip
[ -x "$bin" ] || {
  echo "build first: ./test.sh (or cmake --build build)" >&2
  exit 1
}

work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/morvanta-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < files; i++)); do
  dir="$work/src/d$((i % 20))"
  mkdir -p "$dir"
  printf 'unit u%d;\n{ header }\ninterface\nconst c = %d; // note\nimplementation\nend.\n' \
    "$i" "$i" >"$dir/u$i.pas"
done

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

sync
fresh=999
for _ in 1 2 3; do
  rm -rf "$work/out"
  s=$(seconds "$bin" -r -q -o "$work/out" "$work/src")
  fresh=$(awk -v a="$fresh" -v b="$s" 'BEGIN { print (b < a ? b : a) }')
done
replace=$(seconds "$bin" -r -q -o "$work/out" "$work/src")
printf '%d files, -r -o into a fresh folder (no fsync):   %6.3f s\n' "$files" "$fresh"
printf '%d files, -r -o over existing outputs (fsync): %6.3f s\n' "$files" "$replace"
