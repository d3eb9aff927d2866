#!/usr/bin/env bash
# Builds what is needed and starts Morvanta.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

morvanta_install_deps
morvanta_build >/dev/null
echo "Input:"
cat data/sample.pas
printf '\n\nOutput of build/bin/morvanta-strip:\n'
build/bin/morvanta-strip data/sample.pas
echo
