#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a DESTDIR and checks what lands there: the file
# set, a valid menu entry, and a manual that names every option of --help.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
dest=$(mktemp -d /tmp/morvanta-install.XXXXXX)
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null

expected=$(sort <<'EOF'
usr/bin/morvanta
usr/bin/morvanta-strip
usr/include/morvanta/Stripper.h
usr/lib/libmorvanta.a
usr/lib/cmake/Morvanta/MorvantaConfig.cmake
usr/lib/cmake/Morvanta/MorvantaConfigVersion.cmake
usr/lib/cmake/Morvanta/MorvantaTargets.cmake
usr/lib/cmake/Morvanta/MorvantaTargets-release.cmake
usr/lib/pkgconfig/morvanta.pc
usr/share/applications/morvanta.desktop
usr/share/man/man1/morvanta-strip.1
EOF
)
actual=$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  printf 'installed files differ:\n%s\nexpected:\n%s\n' "$actual" "$expected" >&2
  exit 1
fi

desktop-file-validate "$dest/usr/share/applications/morvanta.desktop"
grep -qx 'Name=Morvanta' "$dest/usr/share/applications/morvanta.desktop"
! grep -q '^Icon=' "$dest/usr/share/applications/morvanta.desktop"

# Every long option of --help appears in the manual (roff escapes its dashes).
manual=$(sed 's/\\-/-/g' "$dest/usr/share/man/man1/morvanta-strip.1")
for option in $("$dest/usr/bin/morvanta-strip" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  if ! grep -q -- "$option" <<<"$manual"; then
    echo "the manual lacks $option" >&2
    exit 1
  fi
done
"$dest/usr/bin/morvanta-strip" --version | grep -q '^morvanta-strip '
echo "install: ok"
