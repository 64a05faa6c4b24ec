#!/bin/sh
# Copies what ships from the four builds into the dist folder; a missing file is an error.
set -e
build=$1
dist=$2
mkdir -p "$dist"
copy() {
  if [ ! -f "$1" ]; then
    echo "collect-dist: $1 was not built" >&2
    exit 1
  fi
  cp "$1" "$dist/$2"
}
copy "$build/win32/plugin/Veltrane.auf" Veltrane.auf
copy "$build/native/tool/veltrane" veltrane
copy "$build/i686/tool/veltrane" veltrane-i686
copy "$build/win32/tool/veltrane.exe" veltrane.exe
copy "$build/win64/tool/veltrane.exe" veltrane-x64.exe
cp docs/README-Windows.txt "$dist/README-Windows.txt"
sh scripts/make-windows-zip.sh "$dist"
