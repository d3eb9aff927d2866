#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the four Debian packages, checks each with lintian, installs each
# one on its own (the window with the filter it depends on), checks what it
# holds and that it works, and removes it again. It changes the system, so
# it runs only in CI (CI=true) or when asked (MORVANTA_TEST_DEB=1);
# otherwise it reports itself skipped (77).
#   deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
if [ "${CI:-}" != true ] && [ "${MORVANTA_TEST_DEB:-}" != 1 ]; then
  echo "deb: skipped (set CI=true or MORVANTA_TEST_DEB=1)"
  exit 77
fi
for package in morvanta morvanta-strip morvanta-dev libmorvanta1; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    echo "deb: $package is installed already; not touching it" >&2
    exit 1
  fi
done
out=$(mktemp -d /tmp/morvanta-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
filter=$(ls "$out"/morvanta-strip_*.deb)
window=$(ls "$out"/morvanta_*.deb)
dev=$(ls "$out"/morvanta-dev_*.deb)
runtime=$(ls "$out"/libmorvanta1_*.deb)

status=0
fail() {
  echo "deb: $*" >&2
  status=1
}
for deb in "$filter" "$window" "$dev" "$runtime"; do
  if ! lintian --fail-on=error,warning "$deb" >"$out/lintian" 2>&1; then
    cat "$out/lintian" >&2
    fail "lintian found errors or warnings in $(basename "$deb")"
  fi
done
# The filter alone pulls no Qt; the window depends on the filter.
dpkg-deb -f "$filter" Depends | grep -qi 'qt' && fail "the filter depends on Qt"
dpkg-deb -f "$window" Depends | grep -q 'morvanta-strip (=' || fail "the window lacks the filter"
dpkg-deb -f "$window" Depends | grep -q libqscintilla2-qt6 || fail "the window lacks QScintilla"
dpkg-deb -f "$window" Depends | grep -q fonts-liberation || fail "the window lacks its fonts"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
install() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$@" >/dev/null; }
remove() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq "$@" >/dev/null; }
holds() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || fail "$f is not installed"
  done
}
gone() {
  local f
  for f in "$@"; do
    [ ! -e "$f" ] || fail "$f is left after removal"
  done
}

install "$filter"
holds /usr/bin/morvanta-strip /usr/share/man/man1/morvanta-strip.1.gz \
  /usr/share/doc/morvanta-strip/copyright /usr/share/bash-completion/completions/morvanta-strip \
  /usr/share/zsh/vendor-completions/_morvanta-strip \
  /usr/share/fish/vendor_completions.d/morvanta-strip.fish
gone /usr/bin/morvanta /usr/include/morvanta
echo 'x; { c }' | /usr/bin/morvanta-strip -x | grep -qx 'x;' || fail "the installed filter fails"
remove morvanta-strip
gone /usr/bin/morvanta-strip

dpkg-deb -f "$dev" Depends | grep -q 'libmorvanta1 (=' || fail "morvanta-dev lacks libmorvanta1"
install "$dev" "$runtime"
holds /usr/include/morvanta/Stripper.h /usr/include/morvanta/morvanta.h \
  /usr/share/doc/morvanta-dev/copyright /usr/share/doc/libmorvanta1/copyright
gone /usr/bin/morvanta-strip
# grep reads all of the long list: with -q it could stop early, and ldconfig,
# cut off, would fail the pipeline.
ldconfig -p | grep 'libmorvanta.so.1 ' >/dev/null || fail "ldconfig does not know libmorvanta.so.1"
# A Pascal program that uses the unit builds with no option and prints
# what the filter makes of its text.
if command -v fpc >/dev/null; then
  mkdir "$out/pascal"
  cp "$source/pascal/example.pas" "$out/pascal/"
  (cd "$out/pascal" && fpc example.pas >/dev/null) || fail "a Pascal program does not build on morvanta-dev"
  [ "$("$out/pascal/example")" = "$(printf 'unit u;\ns := '\''{ not a comment }'\'';')" ] ||
    fail "the Pascal program does not print the filter's output"
fi
# And a C program on the shared library.
printf '#include <morvanta/morvanta.h>\n#include <string.h>\nint main(void) { return strncmp(morvanta_version(), "1.", 2) != 0; }\n' >"$out/c.c"
cc "$out/c.c" -lmorvanta -o "$out/c" && "$out/c" || fail "a C program does not run on libmorvanta1"
work=$out/consumer
cmake -S "$source/tests/consumer" -B "$work" >/dev/null && cmake --build "$work" >/dev/null &&
  [ "$("$work/consumer")" = "s := '{x}';" ] || fail "a program does not build on morvanta-dev"
# shellcheck disable=SC2046 # the flags are words
c++ -std=c++20 "$source/tests/consumer/main.cpp" $(pkg-config --cflags --libs morvanta) -o "$out/pc" &&
  "$out/pc" >/dev/null || fail "pkg-config does not find morvanta-dev"
remove morvanta-dev libmorvanta1
gone /usr/include/morvanta /usr/lib/x86_64-linux-gnu/libmorvanta.so.1

install "$window" "$filter"
holds /usr/bin/morvanta /usr/share/applications/morvanta.desktop \
  /usr/share/icons/hicolor/scalable/apps/morvanta.svg /usr/share/man/man1/morvanta.1.gz \
  /usr/share/doc/morvanta/copyright
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/morvanta --help | grep '^Usage: morvanta' >/dev/null ||
  fail "the installed window does not answer --help"
remove morvanta morvanta-strip
gone /usr/bin/morvanta /usr/bin/morvanta-strip
[ "$status" -eq 0 ] && echo "deb: ok"
exit "$status"
