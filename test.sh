#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

# The compiler judges the exact engine, on its own sources and Lazarus's;
# lazbuild builds the IDE package.
morvanta_install_deps "${MORVANTA_TEST_PACKAGES[@]}" "${MORVANTA_WINDOWS_PACKAGES[@]}" fp-compiler-3.2.2 fp-units-rtl-3.2.2 \
  fp-units-base-3.2.2 fp-units-fcl-3.2.2 fpc-source-3.2.2 lazarus-src-2.2 lcl-utils-2.2 lcl-2.2
# The Windows filter first: the tests run it under Wine beside the Linux one.
export WINEPREFIX=$PWD/build-win/wine WINEDEBUG=-all
scripts/build-windows.sh -DMORVANTA_WERROR=ON
morvanta_build -DMORVANTA_WERROR=ON -DMORVANTA_BUILD_TESTS=ON -DMORVANTA_BUILD_BENCHMARKS=ON \
  -DMORVANTA_WINDOWS_EXE="$PWD/build-win/bin/morvanta-strip.exe" -DMORVANTA_WINE_PREFIX="$WINEPREFIX"
(cd build && ctest --output-on-failure --parallel "$(nproc)")
# The engine in WebAssembly and its npm package, against the native filter.
web/build.sh
# The formatting of every C++ and JavaScript file, and the lint.
scripts/check-style.sh
# The engine's and the filter's tests under ASan and UBSan, and the fuzz
# targets over their committed seeds.
scripts/check-sanitizers.sh
