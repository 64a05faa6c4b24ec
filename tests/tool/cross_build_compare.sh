#!/bin/sh
# The same clips through the three builds of the tool: veltrane natively, veltrane-i686 under
# qemu-i386 on several processor models, and veltrane.exe with Veltrane.auf under Wine. For each
# kernel variant, every build and model that runs it must write byte-identical output, plainly and
# with the output settings (--max-change, --show, --stats), whose line on standard error must match too.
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
# One Wine server for the whole run: the one each program would start ends as the last program exits,
# and refuses a program that connects at that moment.
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

failures=0
fail() {
  echo "cross-build: FAIL: $*" >&2
  failures=$((failures + 1))
}

# The demo's clip (720x480 4:2:0, the largest frame, full of dots), an odd-sized 10-bit 4:2:2 clip
# (a padded image area, two-byte samples) and a full-range one, as MJPEG captures and grey streams
# come (XCOLORRANGE=FULL: the other scale of the luma rule).
"$dist/veltrane" --demo "$work/demo" >/dev/null
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=351x239:rate=25,noise=alls=24:allf=t" -frames:v 6 \
  -pix_fmt yuv422p10le -strict -1 -f yuv4mpegpipe "$work/odd.y4m"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=30000/1001,noise=alls=24:allf=t" -frames:v 6 \
  -pix_fmt yuv422p -color_range pc -f yuv4mpegpipe "$work/full.y4m"
grep -q '^YUV4MPEG2 .* XCOLORRANGE=FULL' "$work/full.y4m" || { echo "cross-build: the full-range clip is not tagged" >&2; exit 1; }
clips="$work/demo/demo-in.y4m $work/odd.y4m $work/full.y4m"
# The output settings run on the first four frames of the demo's clip (its header line and four
# frames of 6 + 518400 bytes), the odd clip and the full-range one.
demo_header=$(head -1 "$work/demo/demo-in.y4m" | wc -c)
head -c $((demo_header + 4 * 518406)) "$work/demo/demo-in.y4m" >"$work/demo4.y4m"
settings_clips="$work/demo4.y4m $work/odd.y4m $work/full.y4m"

# The output settings, each a name and its options: the default caps (--max-change auto) and a fixed
# cap with the counts on standard error, the three shown streams (side by side with a cap, so it shows
# capped output), and the still-area stage alone. The plain run is the plug-in's own output.
settings="auto:--stats cap:--max-change=3:--stats changes:--show=changes mask:--show=mask side-by-side:--show=side-by-side:--max-change=6"
settings="$settings still:--still=on:--stats"

# run_clip NAME KIND OPTIONS CLIPS COMMAND...: filters each of CLIPS with OPTIONS (colon separated) through
# standard input and output, and compares output and standard error (without Windows line ends)
# with the reference of this kernel variant and KIND; the first run sets the reference.
run_clip() {
  name=$1
  kind=$2
  options=$(echo "$3" | tr ':' ' ')
  run_clips=$4
  shift 4
  for clip in $run_clips; do
    base=$(basename "$clip" .y4m)
    out="$work/$name.$kind.$base.y4m"
    # shellcheck disable=SC2086
    if ! "$@" --quiet $options - - <"$clip" >"$out" 2>"$out.err"; then
      fail "$name: $kind on $base failed: $(head -1 "$out.err")"
      continue
    fi
    tr -d '\r' <"$out.err" >"$out.msg"
    reference="$work/reference.$actual.$kind.$base"
    if [ ! -f "$reference.y4m" ]; then
      cp "$out" "$reference.y4m"
      cp "$out.msg" "$reference.msg"
      echo "$name" >"$reference.name"
    elif ! cmp -s "$out" "$reference.y4m"; then
      fail "$name ($actual) differs from $(cat "$reference.name") in $kind on $base: $(cmp "$out" "$reference.y4m" | head -1)"
    elif ! cmp -s "$out.msg" "$reference.msg"; then
      fail "$name ($actual) reports otherwise than $(cat "$reference.name") in $kind on $base: $(cat "$out.msg")"
    fi
  done
}

# check [--settings] NAME VARIANT COMMAND...: COMMAND must report VARIANT with --info ("auto":
# whatever it reports; a Windows line end is no part of it), then filters each clip, plainly and,
# with --settings, with each of the output settings.
check() {
  with_settings=false
  if [ "$1" = --settings ]; then
    with_settings=true
    shift
  fi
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
  run_clip "$name" plain "--plugin-output" "$clips" "$@"
  if $with_settings; then
    for setting in $settings; do
      run_clip "$name" "${setting%%:*}" "${setting#*:}" "$settings_clips" "$@"
    done
  fi
  echo "cross-build: $name ($actual) done"
}

i686="$dist/veltrane-i686"
# The output settings work on the filtered frames, whatever the kernels: they run once in each
# build, on the kernels all three share (sse natively and under Wine on this machine).
check --settings native auto "$dist/veltrane"
check native-fpu fpu "$dist/veltrane" --kernels fpu
check native-sse sse "$dist/veltrane" --kernels sse --threads 3
# The eight-column AVX2 cleaner gives the SSE kernels' bits, on several threads and on one (the tool's
# own frame path either way), where this machine runs it.
if "$dist/veltrane" --kernels avx2 --info >/dev/null 2>&1; then
  check native-avx2 sse "$dist/veltrane" --kernels avx2
  check native-avx2-one-thread sse "$dist/veltrane" --kernels avx2 --threads 1
fi
check i686-pentium2 fpu qemu-i386 -cpu pentium2 "$i686"
check i686-pentium3-fpu fpu qemu-i386 -cpu pentium3 "$i686" --kernels fpu
check --settings i686-pentium3 sse qemu-i386 -cpu pentium3 "$i686"
check i686-athlon sse qemu-i386 -cpu athlon "$i686"
check i686-athlon-3dnow 3dnow qemu-i386 -cpu athlon "$i686" --kernels 3dnow
check i686-athlon-nosse 3dnow qemu-i386 -cpu athlon,-sse,-sse2 "$i686"
check i686-pentium2-3dnow 3dnow qemu-i386 -cpu pentium2,+3dnow "$i686"
check --settings win32 auto wine "$dist/veltrane.exe"

# The 64-bit Windows tool, with the filter built in, under Wine's 64-bit loader in a prefix of that
# kind (WINE64PREFIX), a server of its own kept for the run as the 32-bit one is.
if [ -n "${WINE64PREFIX:-}" ]; then
  wine64=/usr/lib/wine/wine64
  mkdir -p "$WINE64PREFIX"
  WINEPREFIX=$WINE64PREFIX wineserver -k 2>/dev/null || true
  WINEPREFIX=$WINE64PREFIX WINEARCH=win64 wineserver -p </dev/null >/dev/null 2>&1 || true
  trap 'WINEPREFIX=$WINE64PREFIX wineserver -k 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
  check --settings win64 auto env WINEPREFIX="$WINE64PREFIX" WINEARCH=win64 "$wine64" "$dist/veltrane-x64.exe"
  check win64-threads sse env WINEPREFIX="$WINE64PREFIX" WINEARCH=win64 "$wine64" "$dist/veltrane-x64.exe" --kernels sse --threads 4
  if env WINEPREFIX="$WINE64PREFIX" "$wine64" "$dist/veltrane-x64.exe" --kernels avx2 --info >/dev/null 2>&1; then
    check win64-avx2 sse env WINEPREFIX="$WINE64PREFIX" WINEARCH=win64 "$wine64" "$dist/veltrane-x64.exe" --kernels avx2
  fi
fi

# veltrane.exe cannot narrow the DLL's own choice: only that choice is accepted; it has no AVX2 code.
automatic=$(wine "$dist/veltrane.exe" --info | sed -n 's/^kernels: \([a-z0-9]*\).*/\1/p')
wine "$dist/veltrane.exe" --kernels "$automatic" --info >/dev/null || fail "win32: --kernels $automatic refused"
for other in fpu sse 3dnow avx2; do
  [ "$other" = "$automatic" ] && continue
  status=0
  wine "$dist/veltrane.exe" --kernels "$other" --info >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "win32: --kernels $other gave exit status $status, not 2"
done

if [ "$failures" -ne 0 ]; then
  echo "cross-build: $failures failure(s)" >&2
  exit 1
fi
echo "cross-build: every build gives the same output for each kernel variant, with and without the output settings"
