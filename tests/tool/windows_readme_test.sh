#!/bin/bash
# The README's cmd.exe commands, run under Wine's cmd.exe as a Windows user types them: each from a
# batch file of its own lines (so that a ^ at a line's end goes on to the next as cmd.exe has it), in
# a folder with veltrane.exe and Veltrane.auf. ffmpeg.exe cannot run here: a command that pipes from
# it gets the same stream from the Linux ffmpeg, made beforehand and piped in by veltrane.exe with a cap
# of 0, which passes a stream on as it came. Each command
# must end with status 0, and what it wrote must be what veltrane.exe writes for the same arguments
# given directly.
#   windows_readme_test.sh WINE VELTRANE_EXE README
set -u
wine=$1
tool=$(realpath "$2")
readme=$(realpath "$3")
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

dir=$(mktemp -d)
trap 'cd /; rm -rf "$dir"' EXIT
cd "$dir" || exit 1
cp "$tool" .
# The 32-bit tool runs the plug-in beside it; the 64-bit one has the filter built in.
[ -f "$(dirname "$tool")/Veltrane.auf" ] && cp "$(dirname "$tool")/Veltrane.auf" .
ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x240:rate=30000/1001 -frames:v 6 -pix_fmt yuv422p \
  -c:v ffv1 -y capture.avi || exit 1
ffmpeg -loglevel error -i capture.avi -pix_fmt yuv422p -f yuv4mpegpipe -y capture.y4m || exit 1
cp capture.y4m "my capture.y4m"

# The README's cmd.exe lines: the ```bat blocks, a command per line and the lines a ^ continues.
commands=()
current=""
in_block=false
while IFS= read -r line; do
  if [ "$line" = '```bat' ]; then in_block=true; continue; fi
  if $in_block && [ "$line" = '```' ]; then in_block=false; continue; fi
  $in_block || continue
  current+="$line"$'\r\n'
  case $line in *^) continue ;; esac
  commands+=("$current")
  current=""
done < "$readme"
[ ${#commands[@]} -ge 4 ] || fail "found ${#commands[@]} cmd.exe commands in the README, expected at least 4"

for command in "${commands[@]}"; do
  shown=$(printf '%s' "$command" | tr -d '\r' | tr '\n' ' ')
  rm -f capture-clean.y4m check.y4m clean.y4m run.bat err.txt
  if [[ $command == ffmpeg* ]]; then
    producer=${command%% | *}
    bash -c "${producer/ffmpeg /ffmpeg -y } > pipe.y4m" || { fail "$shown: the Linux ffmpeg failed"; continue; }
    # Wine's type is no byte-exact copy; a cap of 0 gives a stream back as it came.
    command="veltrane.exe --quiet --max-change 0 pipe.y4m - | ${command#* | }"
  fi
  printf '@echo off\r\n%sexit /b %%errorlevel%%\r\n' "$command" > run.bat
  "$wine" cmd /c run.bat 2> err.txt
  run=$?
  [ "$run" = 0 ] || { fail "$shown: exit status $run: $(cat err.txt)"; continue; }
  # What the same arguments give veltrane.exe directly, without cmd.exe.
  case $shown in
    *capture-clean.y4m*)
      "$wine" veltrane.exe --quiet capture.y4m expected.y4m
      cmp -s capture-clean.y4m expected.y4m || fail "$shown: the output is not the filtered capture" ;;
    *side-by-side*)
      "$wine" veltrane.exe --quiet --show side-by-side capture.y4m expected.y4m
      cmp -s check.y4m expected.y4m || fail "$shown: the output is not the side-by-side view of the capture" ;;
    *--th2d*)
      "$wine" veltrane.exe --quiet --th2d 30 --th3d 60 capture.y4m expected.y4m
      cmp -s clean.y4m expected.y4m || fail "$shown: the output is not the capture filtered at 30 and 60" ;;
    *--stats*)
      "$wine" veltrane.exe --quiet capture.y4m expected.y4m
      cmp -s clean.y4m expected.y4m || fail "$shown: the redirected output is not the filtered capture"
      grep -q '^veltrane: .*replaced' err.txt || fail "$shown: no stats line: $(cat err.txt)" ;;
    *) fail "$shown: a README command this test does not know" ;;
  esac
  rm -f expected.y4m
done
[ $status = 0 ] && echo "passed: ${#commands[@]} cmd.exe commands of the README"
exit $status
