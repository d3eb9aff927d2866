#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

morvanta_install_deps
morvanta_build -DMORVANTA_WERROR=ON
cd build
ctest --output-on-failure --parallel "$(nproc)"
