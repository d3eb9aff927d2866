#!/usr/bin/env bash
# Builds what is needed and starts Morvanta.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

morvanta_install_deps
morvanta_build >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "morvanta: no display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run ./run.sh" >&2
  exit 1
fi
exec build/bin/morvanta "$@"
