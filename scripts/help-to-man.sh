#!/bin/sh
# Writes the manual page veltrane(1) from the tool's own --help text, so that the two cannot drift:
#   help-to-man.sh VELTRANE VERSION OUTPUT
# The help text's layout is the page's source: the "Usage:" line is the synopsis, the paragraphs
# before the first heading the description, and a line "Name:" at the left margin starts a section.
# In the sections that list things (Options, Exit status) an indented line "  -x, --option ARG   text"
# or "  0   text" starts an entry, whose text continues on the more deeply indented lines below it; in
# Examples the indented lines are commands, shown as typed; elsewhere lines are text.
set -e
tool=$1
version=$2
output=$3
"$tool" --help >/dev/null
"$tool" --help | awk -v version="$version" '
function roff(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.'"'"']/) s = "\\&" s
  return s
}
function flush_entry() {
  if (entry_text != "") print roff(entry_text)
  entry_text = ""
}
function end_commands() {
  if (commands) print ".fi\n.RE"
  commands = 0
}
# A paragraph break is written only before more text, never before a heading; after a list each
# line of the help text stays a line of its own.
function text(s) {
  end_commands()
  if (paragraph) print ".PP"
  else if (kind == "after list" && line_before) print ".br"
  paragraph = 0
  line_before = 1
  print s
}
BEGIN {
  print ".TH VELTRANE 1 \"\" \"veltrane " version "\" \"User Commands\""
  print ".SH NAME"
  kind = "head"
}
NR == 1 && /^Usage: / {
  sub(/^Usage: /, "")
  synopsis = $0
  next
}
kind == "head" && /^$/ { next }
kind == "head" && description == "" {
  description = $0
  # The first sentence of the description names the tool in the NAME section.
  line = $0
  sub(/\.$/, "", line)
  print "veltrane \\- " roff(tolower(substr(line, 1, 1)) substr(line, 2))
  print ".SH SYNOPSIS"
  print ".B veltrane"
  rest = synopsis
  sub(/^veltrane */, "", rest)
  print roff(rest)
  print ".SH DESCRIPTION"
  print roff($0)
  kind = "description"
  next
}
/^[A-Z][A-Za-z ]*:$/ {
  flush_entry()
  end_commands()
  name = $0
  sub(/:$/, "", name)
  print ".SH " toupper(name)
  paragraph = 0
  line_before = 0
  if (name == "Options" || name == "Exit status") kind = "list"
  else if (name == "Examples") kind = "examples"
  else kind = "text"
  next
}
/^$/ {
  flush_entry()
  if (kind == "list") kind = "after list"
  if (kind != "examples") end_commands()
  paragraph = 1
  line_before = 0
  next
}
kind == "list" && /^  [^ ]/ {
  flush_entry()
  line = $0
  sub(/^  /, "", line)
  # The entry name ends at the first run of two or more spaces.
  if (match(line, /   */) && RSTART > 1) {
    print ".TP"
    print ".B " roff(substr(line, 1, RSTART - 1))
    entry_text = substr(line, RSTART + RLENGTH)
  } else {
    print ".TP"
    print ".B " roff(line)
  }
  next
}
kind == "list" && /^    / {
  line = $0
  sub(/^ +/, "", line)
  entry_text = entry_text == "" ? line : entry_text " " line
  next
}
kind == "examples" && /^  / {
  if (!commands) {
    if (paragraph) print ".PP"
    print ".RS\n.nf"
  }
  commands = 1
  paragraph = 0
  line = $0
  sub(/^  /, "", line)
  print roff(line)
  next
}
{
  flush_entry()
  line = $0
  sub(/^ +/, "", line)
  text(roff(line))
}
END {
  flush_entry()
  end_commands()
}
' >"$output"
