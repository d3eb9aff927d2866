#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds morvanta-strip.exe for 64-bit Windows into build-win/bin and
# packs morvanta-strip-<version>-win64.zip in build-win. Extra arguments go
# to cmake. Wine, when installed, runs the program once to write the manual.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
morvanta_install_deps "${MORVANTA_WINDOWS_PACKAGES[@]}"
export WINEPREFIX="${WINEPREFIX:-$PWD/build-win/wine}" WINEDEBUG="${WINEDEBUG:--all}"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "$@" >/dev/null
cmake --build build-win --parallel "$(nproc)"
(cd build-win && cpack >/dev/null)
ls -l build-win/bin/morvanta-strip.exe build-win/morvanta-strip-*-win64.zip
