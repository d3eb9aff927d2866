#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the generated bash completion as bash runs it on <TAB>, and checks
# what it offers.
#   completion_test.sh morvanta-strip.bash
set -uo pipefail
source "$1"
status=0
# What the function asks of bash for its answer, as bash would take it.
compopt() { asked+=" $*"; }

# The words of a command line, the last one being completed.
offers() {
  COMP_WORDS=("${@:1:$#-1}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=() asked=
  _morvanta_strip
  # Sorted: compgen lists files in the order the folder gives them.
  local got want="${!#}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  want=$(printf '%s\n' $want | sort | xargs)
  if [ "$got" != "$want" ]; then
    echo "completion of '${COMP_WORDS[*]}': got '$got', want '$want'" >&2
    status=1
  fi
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/src" && touch "$folder/src.pas"

offers morvanta-strip --ke "--keep-header --keep-doc --keep-if= --keep-positions"
offers morvanta-strip -x --che "--check"
offers morvanta-strip --dialect = ob "objfpc"
offers morvanta-strip --dialect=de "--dialect=delphi --dialect=delphiunicode --dialect=default"
offers morvanta-strip --remove = "line brace paren"
# A comma list completes item by item, in either spelling.
offers morvanta-strip --remove = line,b "line,brace"
offers morvanta-strip --remove=line,p "--remove=line,paren"
# "--di" becomes "--dialect=" with no quoting of the '=' (file-name
# handling is asked for only where a file name is completed) and no space.
offers morvanta-strip --dia "--dialect="
[[ $asked == *nospace* && $asked != *filenames* ]] ||
  { echo "--dia asked for:$asked" >&2; status=1; }
offers morvanta-strip -o "$folder/sr" "$folder/src $folder/src.pas"
[[ $asked == *filenames* ]] || { echo "-o asked for:$asked" >&2; status=1; }
offers morvanta-strip -D "" ""
offers morvanta-strip -I "$folder/sr" "$folder/src"
offers morvanta-strip -x "$folder/sr" "$folder/src $folder/src.pas"
[ "$(complete -p morvanta-strip)" = "complete -F _morvanta_strip morvanta-strip" ] ||
  { echo "not registered for morvanta-strip" >&2; status=1; }
[ "$status" -eq 0 ] && echo "completion: ok"
exit "$status"
