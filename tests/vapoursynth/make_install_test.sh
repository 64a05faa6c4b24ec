#!/bin/sh
# make install with VapourSynth's headers at hand: beside the tool and its manual page the plug-in
# goes to $(PREFIX)/lib/vapoursynth/libveltrane.so, the folder a core installed in the same prefix
# loads plug-ins from, and the installed file loads into the core and filters.
#   make_install_test.sh SOURCE BUILD VAPOURSYNTH_PREFIX
# BUILD is kept from run to run, so that the tool's build is made anew only where the sources changed.
set -eu
source=$(cd "${1:?usage: make_install_test.sh SOURCE BUILD VAPOURSYNTH_PREFIX}" && pwd)
build=${2:?}
prefix=${3:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
unset MAKEFLAGS MFLAGS MAKELEVEL || true

if ! make -C "$source" install BUILD="$build" VAPOURSYNTH_PREFIX="$prefix" DESTDIR="$work/root" PREFIX=/usr \
     JOBS=2 >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "make install: FAIL: make install failed" >&2
  exit 1
fi
installed=$(cd "$work/root" && find . ! -type d | sort | tr '\n' ' ')
expected="./usr/bin/veltrane ./usr/lib/vapoursynth/libveltrane.so ./usr/share/man/man1/veltrane.1 "
if [ "$installed" != "$expected" ]; then
  echo "make install: FAIL: installed $installed" >&2
  exit 1
fi

cat >"$work/load.vpy" <<SCRIPT
import vapoursynth as vs
core = vs.core
core.std.LoadPlugin("$work/root/usr/lib/vapoursynth/libveltrane.so")
core.veltrane.Filter(core.std.BlankClip(format=vs.YUV420P8, width=64, height=48, length=3)).set_output()
SCRIPT
if ! "$VELTRANE_VSPIPE" -c y4m "$work/load.vpy" "$work/out.y4m" >"$work/vspipe.log" 2>&1; then
  cat "$work/vspipe.log" >&2
  echo "make install: FAIL: the installed plug-in does not load and filter" >&2
  exit 1
fi
echo "make install: the tool, its manual page and the VapourSynth plug-in, installed; the plug-in loads"
