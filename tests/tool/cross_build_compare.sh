#!/bin/sh
# The same clips through the three builds of the tool: veltrane natively, veltrane-i686 under
# qemu-i386 on several processor models, and veltrane.exe with Veltrane.auf under Wine. For each
# kernel variant, every build and model that runs it must write byte-identical output.
#
# Usage: cross_build_compare.sh DIST   (the folder holding all three programs and Veltrane.auf)
# Wine uses $WINEPREFIX when set, else a prefix of its own made for the run.
set -eu

dist=$(cd "${1:?usage: cross_build_compare.sh DIST}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
[ -n "${WINEPREFIX:-}" ] || WINEPREFIX=$work/wineprefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG

failures=0
fail() {
  echo "cross-build: FAIL: $*" >&2
  failures=$((failures + 1))
}

# The demo's clip (720x480 4:2:0, the largest frame, full of dots) and an odd-sized 10-bit 4:2:2 clip
# (a padded image area, two-byte samples).
"$dist/veltrane" --demo "$work/demo" >/dev/null
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=351x239:rate=25,noise=alls=24:allf=t" -frames:v 6 \
  -pix_fmt yuv422p10le -strict -1 -f yuv4mpegpipe "$work/odd.y4m"
clips="$work/demo/demo-in.y4m $work/odd.y4m"

# check NAME VARIANT COMMAND...: COMMAND must report VARIANT with --info ("auto": whatever it
# reports; a Windows line end is no part of it), then filters each clip through standard input and output; the first run of a variant
# sets the reference the others must match.
check() {
  name=$1
  expected=$2
  shift 2
  actual=$("$@" --info | sed -n 's/^kernels: \([a-z0-9]*\).*/\1/p') || true
  if [ -z "$actual" ]; then
    fail "$name: --info gives no kernels line"
    return
  fi
  if [ "$expected" != auto ] && [ "$actual" != "$expected" ]; then
    fail "$name: runs the $actual kernels, not $expected"
    return
  fi
  for clip in $clips; do
    base=$(basename "$clip" .y4m)
    out="$work/$name.$base.y4m"
    if ! "$@" --quiet - - <"$clip" >"$out"; then
      fail "$name: filtering $base failed"
      continue
    fi
    reference="$work/reference.$actual.$base.y4m"
    if [ ! -f "$reference" ]; then
      cp "$out" "$reference"
      echo "$name" >"$work/reference.$actual.$base.name"
    elif ! cmp -s "$out" "$reference"; then
      fail "$name ($actual) differs from $(cat "$work/reference.$actual.$base.name") on $base: $(cmp "$out" "$reference" | head -1)"
    fi
  done
  echo "cross-build: $name ($actual) done"
}

i686="$dist/veltrane-i686"
check native auto "$dist/veltrane"
check native-fpu fpu "$dist/veltrane" --kernels fpu
check i686-pentium2 fpu qemu-i386 -cpu pentium2 "$i686"
check i686-pentium3-fpu fpu qemu-i386 -cpu pentium3 "$i686" --kernels fpu
check i686-pentium3 sse qemu-i386 -cpu pentium3 "$i686"
check i686-athlon sse qemu-i386 -cpu athlon "$i686"
check i686-athlon-3dnow 3dnow qemu-i386 -cpu athlon "$i686" --kernels 3dnow
check i686-athlon-nosse 3dnow qemu-i386 -cpu athlon,-sse,-sse2 "$i686"
check i686-pentium2-3dnow 3dnow qemu-i386 -cpu pentium2,+3dnow "$i686"
check win32 auto wine "$dist/veltrane.exe"

# veltrane.exe cannot narrow the DLL's own choice: only that choice is accepted.
automatic=$(wine "$dist/veltrane.exe" --info | sed -n 's/^kernels: \([a-z0-9]*\).*/\1/p')
wine "$dist/veltrane.exe" --kernels "$automatic" --info >/dev/null || fail "win32: --kernels $automatic refused"
for other in fpu sse 3dnow; do
  [ "$other" = "$automatic" ] && continue
  status=0
  wine "$dist/veltrane.exe" --kernels "$other" --info >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "win32: --kernels $other gave exit status $status, not 2"
done

if [ "$failures" -ne 0 ]; then
  echo "cross-build: $failures failure(s)" >&2
  exit 1
fi
echo "cross-build: every build gives the same output for each kernel variant"
