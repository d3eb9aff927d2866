#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test command as an unprivileged user. Permission checks do not bind
# root, so when the suite runs as root this is how they still run; it reports
# itself skipped (77) where that cannot be done.
set -uo pipefail
user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
[ "$(id -u)" -eq 0 ] || exit 77  # the suite runs these directly then
command -v setpriv >/dev/null || exit 77
"${user[@]}" test -x "$1" || exit 77  # the build tree is out of its reach
exec "${user[@]}" "$@"
