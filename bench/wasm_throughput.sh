#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The engine in WebAssembly (build/web, from web/build.sh) beside the same
# engine built natively, on the same file in memory, through the same call:
# best of ROUNDS for each, and their ratio. The first WebAssembly call also
# compiles the module, and is reported on its own.
#   bench/wasm_throughput.sh [FILE] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${2:-5}
[ -x build/bin/strip_file ] && [ -f build/web/package/index.cjs ] || {
  echo "build first: ./test.sh (or cmake --build build and web/build.sh)" >&2
  exit 1
}
file=${1:-}
if [ -z "$file" ]; then
  src=$(ls -d /usr/share/fpcsrc/*/ | head -1)
  file=$(mktemp --tmpdir morvanta-wasm.XXXXXX.pas)
  trap 'rm -f "$file"' EXIT
  # About 35 MB of Free Pascal's sources.
  # (head ends the pipe early, which is no failure here)
  set +o pipefail
  find "$src" -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -print0 | sort -z |
    xargs -0 cat 2>/dev/null | head -c 35000000 >"$file"
  set -o pipefail
fi
printf 'file: %s, %d MB\n' "$file" $(($(stat -c %s "$file") / 1048576))
for engine in classic exact; do
  native=$(build/bin/strip_file "$file" "$engine" "$rounds")
  read -r first wasm < <(node -e '
    const { strip } = require(process.argv[1]);
    const text = new Uint8Array(require("fs").readFileSync(process.argv[2]));
    const exact = process.argv[3] === "exact";
    let t = process.hrtime.bigint();
    strip(text, { exact });
    const first = Number(process.hrtime.bigint() - t) / 1e6;
    let best = Infinity;
    for (let i = 0; i < Number(process.argv[4]); ++i) {
      t = process.hrtime.bigint();
      strip(text, { exact });
      best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
    }
    console.log(first.toFixed(1), best.toFixed(1));
  ' "$PWD/build/web/package/index.cjs" "$file" "$engine" "$rounds")
  printf '%-8s native %7.1f ms  wasm %7.1f ms (first call %.1f ms)  wasm / native %.2f\n' \
    "$engine" "$native" "$wasm" "$first" "$(awk -v a="$wasm" -v b="$native" 'BEGIN { print a / b }')"
done
