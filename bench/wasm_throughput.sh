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
  read -r first wasm call < <(node --expose-gc -e '
    const { strip, Stripper } = require(process.argv[1]);
    const text = new Uint8Array(require("fs").readFileSync(process.argv[2]));
    const exact = process.argv[3] === "exact";
    const time = (f) => {
      gc();  // what an earlier round left is not charged to this one
      const t = process.hrtime.bigint();
      f();
      return Number(process.hrtime.bigint() - t) / 1e6;
    };
    const first = time(() => strip(text, { exact }));
    let best = Infinity;
    let engine = Infinity;
    for (let i = 0; i < Number(process.argv[4]); ++i) {
      best = Math.min(best, time(() => strip(text, { exact })));
      // The engine call alone, as the native figure is: the text already
      // in the module, the output left there.
      const s = new Stripper({ exact });
      let fed;
      gc();
      s.take_(text.length, (to) => {
        to.set(text);
        fed = process.hrtime.bigint();
        return text.length;
      }, true, () => {
        engine = Math.min(engine, Number(process.hrtime.bigint() - fed) / 1e6);
      });
      s.end_();
    }
    console.log(first.toFixed(1), best.toFixed(1), engine.toFixed(1));
  ' "$PWD/build/web/package/index.cjs" "$file" "$engine" "$rounds")
  printf '%-8s native %6.1f ms  wasm engine call %6.1f ms (%.2f)  strip() %6.1f ms (%.2f)  first strip() %.1f ms\n' \
    "$engine" "$native" "$call" "$(awk -v a="$call" -v b="$native" 'BEGIN { print a / b }')" \
    "$wasm" "$(awk -v a="$wasm" -v b="$native" 'BEGIN { print a / b }')" "$first"
done
