#!/usr/bin/env bash
# Times morvanta-strip end to end on a generated corpus, beside `wc -l` and
# `cat` on the same file. Usage: bench/filter_throughput.sh [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-256}
bin=build/bin

[ -x "$bin/morvanta-strip" ] && [ -x "$bin/gen_corpus" ] || {
  echo "build first: ./test.sh (or cmake --build build)" >&2
  exit 1
}

corpus=$(mktemp --tmpdir morvanta-corpus.XXXXXX.pas)
trap 'rm -f "$corpus"' EXIT
"$bin/gen_corpus" "$megabytes" >"$corpus"
size=$(stat -c %s "$corpus")
cat "$corpus" >/dev/null  # warm the page cache so every run reads from memory

# Best of five wall-clock runs, in seconds.
best() {
  local best_s=999999 start end s
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best_s=$(awk -v a="$best_s" -v b="$start" -v c="$end" 'BEGIN { s = c - b; print (s < a ? s : a) }')
  done
  echo "$best_s"
}

strip_s=$(best "$bin/morvanta-strip" "$corpus")
strip_e_s=$(best "$bin/morvanta-strip" -e "$corpus")
exact_s=$(best "$bin/morvanta-strip" --exact "$corpus")
wc_s=$(best wc -l "$corpus")
cat_s=$(best cat "$corpus")

mbps() { awk -v n="$size" -v s="$1" 'BEGIN { printf "%.0f", n / 1048576 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'corpus: %d MB, %d lines\n' $((size / 1048576)) "$(wc -l <"$corpus")"
printf '%-22s %8.3f s %8s MB/s\n' "morvanta-strip" "$strip_s" "$(mbps "$strip_s")"
printf '%-22s %8.3f s %8s MB/s\n' "morvanta-strip -e" "$strip_e_s" "$(mbps "$strip_e_s")"
printf '%-22s %8.3f s %8s MB/s\n' "morvanta-strip --exact" "$exact_s" "$(mbps "$exact_s")"
printf '%-22s %8.3f s %8s MB/s\n' "wc -l" "$wc_s" "$(mbps "$wc_s")"
printf '%-22s %8.3f s %8s MB/s\n' "cat" "$cat_s" "$(mbps "$cat_s")"
printf 'morvanta-strip / wc -l: %sx   morvanta-strip / cat: %sx   --exact / classic: %sx\n' \
  "$(ratio "$strip_s" "$wc_s")" "$(ratio "$strip_s" "$cat_s")" "$(ratio "$exact_s" "$strip_s")"
