#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
# Informational tags stay (the window has no icon of its own by design).
if ! lintian --fail-on=error,warning "$deb" >"$out/lintian" 2>&1; then
  cat "$out/lintian" >&2
  echo "deb: lintian found errors or warnings" >&2
  exit 1
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null
status=0
/usr/bin/morvanta-strip --version | grep -q '^morvanta-strip ' || status=1
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/morvanta --help | grep -q '^Usage: morvanta' || status=1
echo 'x; { c }' | /usr/bin/morvanta-strip -x | grep -qx 'x;' || status=1
for f in /usr/share/applications/morvanta.desktop /usr/share/man/man1/morvanta.1.gz \
  /usr/share/man/man1/morvanta-strip.1.gz /usr/share/doc/morvanta/copyright \
  /usr/share/bash-completion/completions/morvanta-strip \
  /usr/share/zsh/vendor-completions/_morvanta-strip \
  /usr/share/fish/vendor_completions.d/morvanta-strip.fish; do
  [ -f "$f" ] || {
    echo "deb: $f is not installed" >&2
    status=1
  }
done
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq morvanta >/dev/null
if [ -e /usr/bin/morvanta-strip ] || [ -e /usr/bin/morvanta ]; then
  echo "deb: files left after removal" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "deb: ok"
exit "$status"
