#!/bin/sh
# Runs every test of every build: natively, under qemu-i386 and under Wine.
set -e
build=$1
jobs=$2
status=0
for b in native i686 win32; do
  echo "== tests of the $b build"
  ctest --test-dir "$build/$b" -j "$jobs" --output-on-failure || status=1
done
WINEPREFIX="$(cd "$build/win32" && pwd)/wineprefix" sh tests/tool/cross_build_compare.sh dist || status=1
exit $status
