#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the repository's pre-commit hooks with the real pre-commit, as a
# project that names this repository runs them, on a Pascal file with a
# comment: the check fails, the fix removes it, and the check then passes.
#   precommit_test.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
source=$2
work=$(mktemp -d /tmp/morvanta-precommit.XXXXXX)
trap 'rm -rf "$work"' EXIT
export PATH=$bin:$PATH PRE_COMMIT_HOME=$work/cache
cd "$work" && git init -q project && cd project || exit 1
printf 'unit u;\r\n{ note }\r\ninterface\r\nend.\r\n' >u.pas
git add u.pas
status=0
hook() { pre-commit try-repo "$source" "$1" --files u.pas >"$work/log" 2>&1; }
expect() {
  if [ "$1" != "$2" ]; then
    echo "precommit: $3 gave $1, want $2" >&2
    cat "$work/log" >&2
    status=1
  fi
}
hook morvanta-strip-check
expect $? 1 "the check of a file with a comment"
hook morvanta-strip-fix
expect $? 1 "the fix, which changes the file,"
[ "$(cat u.pas)" = "$(printf 'unit u;\r\n\r\ninterface\r\nend.\r')" ] ||
  { echo "precommit: the fix left $(od -c u.pas)" >&2; status=1; }
hook morvanta-strip-check
expect $? 0 "the check after the fix"
[ "$status" -eq 0 ] && echo "precommit: ok"
exit "$status"
