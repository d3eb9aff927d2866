#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times morvanta-strip end to end beside `wc -l` and `cat`, on the same text
# with LF and with CRLF line ends. The commands take turns within each
# round, and ratios are taken per round and reported as medians, so that a
# noisy machine moves both sides of a ratio alike.
#   bench/filter_throughput.sh [--real | MEGABYTES] [ROUNDS]
# --real: every .pas/.pp/.inc file of fpc-source, concatenated; otherwise a
# generated corpus of MEGABYTES (default 256). With build-win/bin/
# morvanta-strip.exe built (scripts/build-windows.sh) and Wine installed,
# the Windows filter runs on the same text too, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-256}
rounds=${2:-7}
bin=build/bin

[ -x "$bin/morvanta-strip" ] && [ -x "$bin/gen_corpus" ] || {
  echo "build first: ./test.sh (or cmake --build build)" >&2
  exit 1
}

work=$(mktemp -d --tmpdir morvanta-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
lf=$work/lf.pas
if [ "$what" = --real ]; then
  src=$(ls -d /usr/share/fpcsrc/*/ 2>/dev/null | head -1)
  [ -n "$src" ] || {
    echo "fpc-source is not installed (./test.sh installs it)" >&2
    exit 1
  }
  find "$src" -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -print0 | sort -z |
    xargs -0 cat | tr -d '\r' >"$lf"
else
  "$bin/gen_corpus" "$what" >"$lf"
fi
crlf=$work/crlf.pas
sed 's/$/\r/' "$lf" >"$crlf"
cat "$lf" "$crlf" >/dev/null # warm the page cache so every run reads from memory

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

exe=build-win/bin/morvanta-strip.exe
declare -A times
names=(classic classic_e exact exact_stats wc cat classic_crlf exact_crlf wc_crlf)
if [ -f "$exe" ] && command -v wine >/dev/null; then
  export WINEPREFIX=${WINEPREFIX:-$PWD/build-win/wine} WINEDEBUG=-all
  # One server for every run, so that none pays for its start.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  trap 'wineserver -k; rm -rf "$work"' EXIT
  # From standard input the exact engine follows no include file: Wine's
  # lookups of names without regard to case cost more than the stripping.
  names+=(wine_start wine_classic wine_exact exact_stdin wine_exact_stdin)
fi
for ((r = 0; r < rounds; r++)); do
  times[classic]+="$(seconds "$bin/morvanta-strip" "$lf") "
  times[classic_e]+="$(seconds "$bin/morvanta-strip" -e "$lf") "
  times[exact]+="$(seconds "$bin/morvanta-strip" -x "$lf") "
  times[exact_stats]+="$(seconds "$bin/morvanta-strip" -x --stats "$lf") "
  times[wc]+="$(seconds wc -l "$lf") "
  times[cat]+="$(seconds cat "$lf") "
  times[classic_crlf]+="$(seconds "$bin/morvanta-strip" "$crlf") "
  times[exact_crlf]+="$(seconds "$bin/morvanta-strip" -x "$crlf") "
  times[wc_crlf]+="$(seconds wc -l "$crlf") "
  if [[ " ${names[*]} " == *" wine_start "* ]]; then
    times[wine_start]+="$(seconds wine "$exe" --version) "
    times[wine_classic]+="$(seconds wine "$exe" "$lf") "
    times[wine_exact]+="$(seconds wine "$exe" -x "$lf") "
    times[exact_stdin]+="$(seconds sh -c '"$0" -x <"$1"' "$bin/morvanta-strip" "$lf") "
    times[wine_exact_stdin]+="$(seconds sh -c 'wine "$0" -x <"$1"' "$exe" "$lf") "
  fi
done

size=$(stat -c %s "$lf")
printf 'corpus: %s, %d MB, %d lines, %d rounds\n' "$what" $((size / 1048576)) "$(wc -l <"$lf")" "$rounds"
for name in "${names[@]}"; do
  m=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
  printf '%-14s median %7.3f s  %6.0f MB/s\n' "$name" "$m" "$(awk -v n="$size" -v s="$m" 'BEGIN { print n / 1048576 / s }')"
done
ratio() { # median over rounds of $1 / $2
  paste -d' ' <(tr ' ' '\n' <<<"${times[$1]}" | grep .) <(tr ' ' '\n' <<<"${times[$2]}" | grep .) |
    awk '{ print $1 / $2 }' | median
}
printf 'classic / wc -l:        %.2fx\n' "$(ratio classic wc)"
printf 'classic / cat:          %.2fx\n' "$(ratio classic cat)"
printf 'exact / classic:        %.2fx\n' "$(ratio exact classic)"
printf 'exact --stats / exact:  %.2fx\n' "$(ratio exact_stats exact)"
printf 'classic CRLF / LF:      %.2fx\n' "$(ratio classic_crlf classic)"
printf 'exact CRLF / LF:        %.2fx\n' "$(ratio exact_crlf exact)"
if [[ " ${names[*]} " == *" wine_start "* ]]; then
  printf 'Wine classic / Linux:   %.2fx\n' "$(ratio wine_classic classic)"
  printf 'Wine exact / Linux:     %.2fx\n' "$(ratio wine_exact exact)"
  printf 'the same from stdin:    %.2fx\n' "$(ratio wine_exact_stdin exact_stdin)"
fi
