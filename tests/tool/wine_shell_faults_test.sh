#!/bin/bash
# veltrane.exe started from a Unix shell under Wine, as a user pipes it, with faults of the streams
# the shell hands over. Written from the command line's outside facts only (YUV4MPEG2, the exit
# status and the messages):
#   pipes        a reader of the output that goes away (Wine reports the pipe as no longer
#                connected): the quiet 141 of a filter that SIGPIPE ended, for video and text alike
#   full-volume  the output on a volume of 3 MiB that fills up, named, and as standard output that
#                cmd.exe redirects to a file or appends to (Wine's own handles for a Unix shell's
#                redirections cannot shorten a file): exit 3, the file cut back to whole frames, what
#                it held before kept. Needs a tmpfs mounted (root): skipped (77) where that cannot be.
#
#   ctrl-c       a Ctrl-C (Wine passes a SIGINT on to the console handler) while the program waits
#                for its first frame, and in the middle of a run: exit 130, "interrupted after N
#                frames", the header and N whole frames written
#
#   wine_shell_faults_test.sh WINE VELTRANE_EXE pipes|full-volume|ctrl-c
set -u
wine=$1
tool=$2
what=$3
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

dir=$(mktemp -d)
mounted=
cleanup() {
  cd /
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir" || exit 1

# A clip of FRAMES 720x480 4:2:0 frames of noise: each frame many times a pipe's buffer.
header='YUV4MPEG2 W720 H480 F25:1 Ip A1:1 C420jpeg'
frame_bytes=$((6 + 720 * 480 * 3 / 2))
make_clip() {
  {
    echo "$header"
    for _ in $(seq "$1"); do
      echo FRAME
      head -c $((720 * 480 * 3 / 2)) /dev/urandom
    done
  } > in.y4m
}

# Whether file $1, past its first $2 bytes, holds the reference's header and whole frames that begin
# it, at least one.
whole_frames() {
  local size=$(($(stat -c %s "$1") - $2))
  local frames=$(((size - ${#header} - 1) / frame_bytes))
  [ "$frames" -ge 1 ] && [ "$size" -eq $((${#header} + 1 + frames * frame_bytes)) ] &&
    cmp -s <(tail -c +$(($2 + 1)) "$1") <(head -c "$size" reference.y4m)
}

case "$what" in
  pipes)
    make_clip 4
    "$wine" "$tool" in.y4m - 2> err.txt | head -c 1000 > /dev/null
    run=${PIPESTATUS[0]}
    [ "$run" = 141 ] || fail "video into a pipe whose reader went away: exit status $run, not 141"
    [ -s err.txt ] && fail "video into a pipe whose reader went away: $(cat err.txt)"
    # A pipe with no reader from the start: a named one whose reader closed it at once.
    mkfifo gone.fifo
    (exec 4< gone.fifo) &
    exec 3> gone.fifo
    wait
    for command in --version --info --help; do
      "$wine" "$tool" "$command" >&3 2> err.txt
      run=$?
      [ "$run" = 141 ] || fail "$command into a pipe with no reader: exit status $run, not 141"
      [ -s err.txt ] && fail "$command into a pipe with no reader: $(cat err.txt)"
    done
    exec 3>&-
    ;;
  full-volume)
    mkdir volume
    if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=3m veltrane-full volume 2> /dev/null; then
      echo "skipped: no tmpfs can be mounted here"
      exit 77
    fi
    mounted=$dir/volume
    # The program beside the test's files, so that cmd.exe finds it by a name without spaces.
    cp "$tool" .
# The 32-bit tool runs the plug-in beside it; the 64-bit one has the filter built in.
[ -f "$(dirname "$tool")/Veltrane.auf" ] && cp "$(dirname "$tool")/Veltrane.auf" .
    make_clip 8
    "$wine" veltrane.exe --quiet in.y4m reference.y4m || fail "the reference run failed"
    check() {  # name, what the file held before, message, then how the program is started
      local name=$1 before=$2 message=$3
      shift 3
      rm -f volume/out.y4m
      [ -n "$before" ] && printf '%s' "$before" > volume/out.y4m
      (cd volume && "$@" 2> ../err.txt)
      local run=$?
      [ "$run" = 3 ] || fail "$name: exit status $run, not 3"
      [ "$(tr -d '\r' < err.txt)" = "veltrane: $message" ] || fail "$name: $(cat err.txt)"
      cmp -s <(head -c ${#before} volume/out.y4m) <(printf '%s' "$before") ||
        fail "$name: what the file held before is lost"
      whole_frames volume/out.y4m ${#before} || fail "$name: $(stat -c %s volume/out.y4m) bytes are not whole frames"
    }
    check named "" "cannot write to 'out.y4m': No space left on device" \
      "$wine" ../veltrane.exe ../in.y4m out.y4m
    check standard_output "" "cannot write to standard output: No space left on device" \
      "$wine" cmd /c '..\veltrane.exe ..\in.y4m - > out.y4m'
    check appending "earlier
" "cannot write to standard output: No space left on device" \
      "$wine" cmd /c '..\veltrane.exe ..\in.y4m - >> out.y4m'
    ;;
  ctrl-c)
    # Wine hands a SIGINT to the program's console handler as a Ctrl-C. Started with SIGINT at its
    # default (a background job of a script would ignore it).
    make_clip 40
    full=$(stat -c %s in.y4m)
    # While the program waits for its first bytes (past its start, before any frame): the stop
    # request is kept, and the run ends at the first frame boundary, the header written.
    mkfifo early.fifo
    (trap - INT; exec "$wine" "$tool" -y early.fifo out.y4m 2> err.txt) &
    pid=$!
    exec 3> early.fifo
    sleep 2
    kill -INT "$pid"
    sleep 1
    cat in.y4m >&3 2> /dev/null
    exec 3>&-
    wait "$pid"
    run=$?
    [ "$run" = 130 ] || fail "Ctrl-C before the first frame: exit status $run, not 130"
    [ "$(tr -d '\r' < err.txt)" = "veltrane: interrupted after 0 frames" ] || fail "Ctrl-C before the first frame: $(cat err.txt)"
    [ "$(stat -c %s out.y4m)" = $((${#header} + 1)) ] || fail "Ctrl-C before the first frame: $(stat -c %s out.y4m) bytes, not the header alone"
    # A command that writes no video, waiting for its input: it ends as interrupted, not as done.
    rm -f early.fifo
    mkfifo early.fifo
    (trap - INT; exec "$wine" "$tool" --measure early.fifo > measure.txt 2> err.txt) &
    pid=$!
    exec 3> early.fifo
    sleep 2
    kill -INT "$pid"
    sleep 1
    cat in.y4m >&3 2> /dev/null
    exec 3>&-
    wait "$pid"
    run=$?
    [ "$run" = 130 ] || fail "Ctrl-C while --measure waits for its input: exit status $run, not 130"
    # In the middle of a run: whole frames, the number said.
    "$wine" "$tool" --quiet -y --plugin-output in.y4m reference.y4m || fail "the reference run failed"
    (trap - INT; exec "$wine" "$tool" -y --plugin-output --threads 1 in.y4m out.y4m 2> err.txt) &
    pid=$!
    # Once a frame is out, so that the request comes in the middle of the run.
    while [ "$(stat -c %s out.y4m 2> /dev/null || echo 0)" -le $((${#header} + 1 + frame_bytes)) ]; do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.02
    done
    kill -INT "$pid"
    wait "$pid"
    run=$?
    frames=$(tr -d '\r' < err.txt | sed -n 's/^veltrane: interrupted after \([0-9]*\) frames$/\1/p')
    if [ "$run" = 0 ]; then
      cmp -s out.y4m reference.y4m || fail "Ctrl-C in a run that then ended with 0: the output is not whole"
    else
      [ "$run" = 130 ] || fail "Ctrl-C in the middle of a run: exit status $run, not 130"
      [ -n "$frames" ] || fail "Ctrl-C in the middle of a run: $(cat err.txt)"
      [ "$(stat -c %s out.y4m)" = $((${#header} + 1 + frames * frame_bytes)) ] ||
        fail "Ctrl-C after $frames frames: $(stat -c %s out.y4m) bytes"
      whole_frames out.y4m 0 || fail "Ctrl-C after $frames frames: the frames differ from the whole run's"
    fi
    ;;
  *)
    echo "usage: wine_shell_faults_test.sh WINE VELTRANE_EXE pipes|full-volume|ctrl-c" >&2
    exit 2
    ;;
esac
[ $status = 0 ] && echo "passed: $what"
exit $status
