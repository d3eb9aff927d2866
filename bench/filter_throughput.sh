#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times morvanta-strip end to end beside `wc -l` and `cat`, on the same text
# with LF and with CRLF line ends, and over the fpc-source tree with -r,
# -r -x and one job or all. The commands take turns within each round, and
# ratios are taken per round and reported as medians, so that a noisy
# machine moves both sides of a ratio alike. Last comes the peak memory of
# each engine on one long line that loses its comments, against the line.
#   bench/filter_throughput.sh [--real | MEGABYTES] [ROUNDS] [LINE_MB]
# --real: every .pas/.pp/.inc file of fpc-source, concatenated; otherwise a
# generated corpus of MEGABYTES (default 256). LINE_MB: the long line's
# size (default 200). MORVANTA_STRIP_BEFORE=FILE, another build of the
# filter (one without -j too), takes its turn in every round, and the table
# at the end shows both. With build-win/bin/morvanta-strip.exe built
# (scripts/build-windows.sh) and Wine installed, the Windows filter runs on
# the same text too, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-256}
rounds=${2:-7}
line_mb=${3:-200}
bin=build/bin

[ -x "$bin/morvanta-strip" ] && [ -x "$bin/gen_corpus" ] || {
  echo "build first: ./test.sh (or cmake --build build)" >&2
  exit 1
}

work=$(mktemp -d --tmpdir morvanta-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
lf=$work/lf.pas
src=$(ls -d /usr/share/fpcsrc/*/ 2>/dev/null | head -1)
if [ "$what" = --real ]; then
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
if [ -n "$src" ]; then
  names+=(tree tree_exact tree_jobs tree_exact_jobs)
fi
before=${MORVANTA_STRIP_BEFORE:-}
if [ -n "$before" ]; then
  names+=(b_classic b_exact)
  [ -z "$src" ] || names+=(b_tree b_tree_exact)
  # A build without -j strips with one job.
  b_one=(-j 1)
  "$before" -j 1 --version >/dev/null 2>&1 || b_one=()
fi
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
  if [ -n "$src" ]; then
    times[tree]+="$(seconds "$bin/morvanta-strip" -j 1 -r "$src") "
    times[tree_exact]+="$(seconds "$bin/morvanta-strip" -j 1 -r -x "$src") "
    times[tree_jobs]+="$(seconds "$bin/morvanta-strip" -r "$src") "
    times[tree_exact_jobs]+="$(seconds "$bin/morvanta-strip" -r -x "$src") "
  fi
  if [ -n "$before" ]; then
    times[b_classic]+="$(seconds "$before" "$lf") "
    times[b_exact]+="$(seconds "$before" -x "$lf") "
    if [ -n "$src" ]; then
      times[b_tree]+="$(seconds "$before" "${b_one[@]}" -r "$src") "
      times[b_tree_exact]+="$(seconds "$before" "${b_one[@]}" -r -x "$src") "
      times[b_tree_jobs]+="$(seconds "$before" -r "$src") "
    fi
  fi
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
if [ -n "$src" ]; then
  printf 'tree %s, %d files, one job:\n' "$src" "$(find "$src" -type f \( -iname '*.pas' -o -iname '*.pp' \
    -o -iname '*.p' -o -iname '*.inc' -o -iname '*.dpr' -o -iname '*.dpk' -o -iname '*.lpr' \) | wc -l)"
  printf '  -r -x / -r:           %.2fx\n' "$(ratio tree_exact tree)"
  printf '%d cores / one job:\n' "$(nproc)"
  printf '  -r:                   %.2fx\n' "$(ratio tree_jobs tree)"
  printf '  -r -x:                %.2fx\n' "$(ratio tree_exact_jobs tree_exact)"
fi

# Peak memory on one line of LINE_MB that holds a comment every 64 bytes.
long=$work/long.pas
awk -v mb="$line_mb" 'BEGIN {
  unit = "abcdefghijklmnopqrstuvwxyz0123456789 { a comment } abcdefghijk"
  n = mb * 1048576 / length(unit)
  for (i = 0; i < n; i++) printf "%s", unit
  printf "\n"
}' >"$long"
rm -f "$lf" "$crlf" # room on a small /tmp
peak() { /usr/bin/time -f %M "$@" "$long" 2>&1 >/dev/null | tail -1; }
line_kb=$(($(stat -c %s "$long") / 1024))
per_line() { awk -v m="$(peak "$@")" -v l="$line_kb" 'BEGIN { printf "%.2f", m / l }'; }
classic_peak=$(per_line "$bin/morvanta-strip")
printf 'one line of %d MB: peak memory / line\n' "$line_mb"
printf '  classic:              %.2fx\n' "$classic_peak"
printf '  exact:                %.2fx\n' "$(per_line "$bin/morvanta-strip" -x)"

# The table the goals are set in.
[ -n "$src" ] || exit 0
row() { # name, before, now, goal
  printf '| %-28s | %6s | %6s | %s |\n' "$1" "$2" "$3" "$4"
}
was() { [ -n "$before" ] && printf '%.2f' "$(ratio "$1" "$2")" || echo -; }
echo
row measure before now goal
row "exact / classic" "$(was b_exact b_classic)" "$(printf '%.2f' "$(ratio exact classic)")" "<= 1.3"
row "classic / wc -l" "$(was b_classic wc)" "$(printf '%.2f' "$(ratio classic wc)")" "<= 1.5"
row "-r -x / -r (one job)" "$(was b_tree_exact b_tree)" "$(printf '%.2f' "$(ratio tree_exact tree)")" "<= 1.6"
row "-r, $(nproc) cores / one job" "$(was b_tree_jobs b_tree)" "$(printf '%.2f' "$(ratio tree_jobs tree)")" "<= 0.6"
row "classic peak / long line" "$([ -n "$before" ] && per_line "$before" || echo -)" "$classic_peak" "<= 1.2"
