#!/bin/sh
# The manual page renders without a warning, has the sections a user looks for, and says what --help
# says: every option, every exit status and every example command, as typed.
#   man_page_test.sh VELTRANE PAGE
set -e
tool=$1
page=$2
warnings=$(groff -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
# Rendered wide and without hyphenation, so that every option stays one word on its line.
rendered=$(groff -man -Tutf8 -rLL=200n -rHY=0 "$page" 2>/dev/null | sed 's/.\x08//g')
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS TUNING EXAMPLES "EXIT STATUS"; do
  printf '%s\n' "$rendered" | grep -q "^$section\$" || { echo "no $section section" >&2; status=1; }
done
help=$("$tool" --help)
# The lines of one section of --help, from its heading to the next blank line.
section() { printf '%s\n' "$help" | sed -n "/^$1:\$/,/^\$/p" | sed '1d;/^$/d'; }
options=$(section Options)
for option in $(printf '%s\n' "$options" | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr -d ','; \
                printf '%s\n' "$options" | sed -n 's/^  -[^ ]*, \(--[^ ]*\).*/\1/p'); do
  if ! printf '%s\n' "$rendered" | grep -q -e "^ *$option\\b" -e ", $option\\b"; then
    echo "the page lacks $option" >&2
    status=1
  fi
done
[ -n "$(section 'Exit status')" ] || { echo "--help lists no exit status" >&2; status=1; }
for code in $(section 'Exit status' | awk '{ print $1 }'); do
  if ! printf '%s\n' "$rendered" | sed -n '/^EXIT STATUS$/,/^[A-Z]/p' | grep -q "^ *$code "; then
    echo "the page lacks exit status $code" >&2
    status=1
  fi
done
# Each example line, as typed, at one indentation.
examples=$(section Examples | sed 's/^  //')
[ -n "$examples" ] || { echo "--help gives no example" >&2; status=1; }
shown=$(printf '%s\n' "$rendered" | sed -n '/^EXAMPLES$/,/^[A-Z]/p' | sed '1d;$d;/^$/d')
indent=$(printf '%s\n' "$shown" | head -1 | sed 's/[^ ].*//')
if [ "$(printf '%s\n' "$shown" | sed "s/^$indent//")" != "$examples" ]; then
  echo "the page's examples are not those of --help:" >&2
  printf '%s\n' "$shown" >&2
  status=1
fi
exit $status
