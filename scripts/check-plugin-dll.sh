#!/bin/sh
# Checks that a built "Veltrane.auf" is what the editor can load: a 32-bit x86 Windows DLL whose only
# export is GetFilterTable, under that plain name, and which imports system DLLs only.
# Usage: check-plugin-dll.sh OBJDUMP FILE
set -e
objdump=$1
file=$2
headers=$("$objdump" -p "$file")
fail() { echo "$file: $*" >&2; exit 1; }

echo "$headers" | grep -q 'file format pei-i386' || fail "not an i386 PE image"
echo "$headers" | grep -Eq '^Magic[[:space:]]+010b' || fail "not PE32"
echo "$headers" | grep -Eq '^[[:space:]]+DLL$' || fail "not a DLL"

# Every entry of the export address table (names and bare ordinals alike), then the named ones.
exports=$(echo "$headers" | sed -n '/^Export Address Table/,/^$/p' | grep -c 'Export RVA' || true)
names=$(echo "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
[ "$exports" = 1 ] || fail "exports $exports entries, expected GetFilterTable alone: $names"
[ "$names" = GetFilterTable ] || fail "exports '$names', expected GetFilterTable"

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no import table found"
for dll in $imports; do
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | msvcrt.dll) ;;
    *) fail "imports $dll, which is not a system DLL" ;;
  esac
done
echo "$file: PE32 i386 DLL, exports GetFilterTable, imports $(echo $imports)"
