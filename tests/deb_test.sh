#!/usr/bin/env bash
# Builds the Debian package, installs it system-wide, runs the installed
# filter and removes the package again. It changes the system, so it runs
# only in CI (CI=true) or when asked (MORVANTA_TEST_DEB=1); otherwise it
# reports itself skipped (77).
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
if [ "${CI:-}" != true ] && [ "${MORVANTA_TEST_DEB:-}" != 1 ]; then
  echo "deb: skipped (set CI=true or MORVANTA_TEST_DEB=1)"
  exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' morvanta 2>/dev/null | grep -qx installed; then
  echo "deb: a morvanta package is installed already; not touching it" >&2
  exit 1
fi
out=$(mktemp -d /tmp/morvanta-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/morvanta_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqscintilla2-qt6

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null
status=0
/usr/bin/morvanta-strip --version | grep -q '^morvanta-strip ' || status=1
[ -f /usr/share/applications/morvanta.desktop ] || status=1
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq morvanta >/dev/null
if [ -e /usr/bin/morvanta-strip ] || [ -e /usr/bin/morvanta ]; then
  echo "deb: files left after removal" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "deb: ok"
exit "$status"
