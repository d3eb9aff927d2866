#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

# The compiler judges the exact engine, on its own sources and Lazarus's.
morvanta_install_deps "${MORVANTA_TEST_PACKAGES[@]}" fp-compiler-3.2.2 fp-units-rtl-3.2.2 \
  fp-units-base-3.2.2 fp-units-fcl-3.2.2 fpc-source-3.2.2 lazarus-src-2.2
morvanta_build -DMORVANTA_WERROR=ON -DMORVANTA_BUILD_TESTS=ON -DMORVANTA_BUILD_BENCHMARKS=ON
cd build
ctest --output-on-failure --parallel "$(nproc)"
