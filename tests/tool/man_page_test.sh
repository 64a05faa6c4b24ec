#!/bin/sh
# The manual page renders without a warning and lists every option that --help lists.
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
for section in NAME SYNOPSIS DESCRIPTION OPTIONS; do
  printf '%s\n' "$rendered" | grep -q "^$section\$" || { echo "no $section section" >&2; exit 1; }
done
status=0
for option in $("$tool" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr -d ','; \
                "$tool" --help | sed -n 's/^  -[^ ]*, \(--[^ ]*\).*/\1/p'); do
  if ! printf '%s\n' "$rendered" | grep -q -e "^ *$option\\b" -e ", $option\\b"; then
    echo "the page lacks $option" >&2
    status=1
  fi
done
exit $status
