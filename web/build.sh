#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The engine in WebAssembly and its npm package, built from the same
# sources as the native programs with Debian's emscripten, and tested with
# node's own runner against the native filter (build/bin/morvanta-strip,
# which ./test.sh builds first):
#   build/web/morvanta-wasm.cjs     one file, the wasm inside, CommonJS
#   build/npm/morvanta-<version>.tgz
#   build/web/morvanta.html         the window as one page, offline
#   web/build.sh [--no-test]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
morvanta_install_deps emscripten chromium
# Debian's node and npm where the machine has none of its own.
command -v npm >/dev/null || morvanta_install_deps nodejs npm

out=build/web
mkdir -p "$out" build/npm
# emcc's own scripts need Debian's node modules beside the machine's node.
export NODE_PATH=/usr/share/nodejs
# The engine's own CMake target, compiled to WebAssembly (web/CMakeLists.txt).
emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DMORVANTA_WERROR=ON >/dev/null
cmake --build build-wasm --parallel "$(nproc)"
cp build-wasm/bin/morvanta-wasm.cjs "$out/morvanta-wasm.cjs"

# The package: its own files and the module, packed as npm packs it.
package=$out/package
rm -rf "$package"
cp -r web/npm "$package"
cp "$out/morvanta-wasm.cjs" "$package/"
cp LICENSE "$package/"
(cd "$package" && npm pack --silent --pack-destination "$PWD/../../npm" >/dev/null)
ls build/npm/morvanta-*.tgz

# The page's parts and the tools that build and check it, pinned in
# web/package-lock.json; npm ci runs no package's install script.
npm ci --prefix web --no-audit --no-fund --silent --ignore-scripts
node web/page/build.mjs "$PWD/$package" "$out/morvanta.html" "http://${MORVANTA_HOME_HOST:-example.com}/quillfen/"
ls "$out/morvanta.html"

[ "${1:-}" = --no-test ] && exit 0
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "web/build.sh: the tests drive chromium with playwright-core, which needs node 20 or later; this is node $(node --version)" >&2
  exit 1
fi
# The filter's own behaviour tables, against the package's command: the
# rows where it rightly differs say why, and its README lists them.
MORVANTA_STRIP_COMMAND="node $PWD/$package/bin.cjs" build/bin/cli_test --gtest_brief=1 \
  --gtest_filter='LineEnds/CliStreamTest.*:FilterBehaviour.*:*/ScenarioTest.*:Table/IncludeSearchTest.*'
# A TypeScript program type-checks against the package's types.
web/node_modules/.bin/tsc -p web/test/consumer
# The page in Debian's chromium, driven by playwright-core (no browser of
# its own is downloaded).
tarball=$(ls "$PWD"/build/npm/morvanta-*.tgz)
MORVANTA_PACKAGE=$PWD/$package MORVANTA_STRIP=$PWD/build/bin/morvanta-strip MORVANTA_TARBALL=$tarball \
  MORVANTA_PAGE=$PWD/$out/morvanta.html MORVANTA_HEADER=$PWD/stripper/include/morvanta/morvanta.h \
  MORVANTA_TABLES=$PWD/tests/support node --test web/test/
