#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the window, and only the window, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

# Before anything is installed or built: without a display there is no window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "morvanta: no display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run ./run.sh" >&2
  exit 1
fi

morvanta_install_deps
# A first build leaves the tests and benchmarks out; a tree that ./test.sh
# configured keeps its settings.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DMORVANTA_BUILD_TESTS=OFF -DMORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build build --target morvanta --parallel "$(nproc)"
exec build/bin/morvanta "$@"
