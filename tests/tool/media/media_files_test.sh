#!/bin/bash
# Video files read and written by the tool itself, judged from the outside: files made here by ffmpeg,
# the program run on them as a user runs it, its output inspected with ffprobe and ffmpeg. The video
# must equal, bit for bit (FFV1 out), what the YUV4MPEG2 path writes for the same decoded frames, the
# chroma must be the input's, every other stream's packets the input's, and the streams, tags, field
# order, frame count and timestamps as in the input.
#   media_files_test.sh VELTRANE FFMPEG FFPROBE
set -u
tool=$(realpath "${1:?usage: media_files_test.sh VELTRANE FFMPEG FFPROBE}")
ffmpeg=$(command -v "${2:?}")
ffprobe=$(command -v "${3:?}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "media files: FAIL: $*" >&2
  failures=$((failures + 1))
}
make_file() { "$ffmpeg" -nostdin -v error -y "$@" || fail "ffmpeg could not make ${*: -1}"; }
probe() { "$ffprobe" -v error "$@"; }
# The picture the filter has dots to find in, and sound.
picture="-f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=0.6,noise=alls=12:allf=t"
sound="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.6"

# The frames of a file as raw planes of format $2.
raw_of() { "$ffmpeg" -nostdin -v error -y -i "$1" -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt "$2" "$3"; }
# MD5 of each frame of one plane (y, u or v) of a file's video, with no conversion of its samples.
plane_sums() {
  "$ffmpeg" -nostdin -v error -i "$1" -map 0:v:0 -fps_mode passthrough -vf "extractplanes=$2" -f framemd5 - |
    grep -v '^#' | awk -F, '{print $6}'
}
# MD5 of every packet of each stream of a kind (a for sound, s for subtitles), in order.
packet_sums() {
  local n count
  count=$(probe -select_streams "$2" -show_entries stream=index -of csv=p=0 "$1" | wc -l)
  for ((n = 0; n < count; n++)); do
    "$ffmpeg" -nostdin -v error -i "$1" -map "0:$2:$n" -c copy -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'
  done
}
stream_kinds() { probe -show_entries stream=codec_type -of csv=p=0 "$1" | tr '\n' ' '; }
video_tags() {
  probe -select_streams v:0 -show_entries stream=color_range,color_space,color_primaries,color_transfer,field_order \
    -of csv=p=0 "$1"
}
# The video frames' times from the first frame's, and then the first frame's from the first sound's:
# a container that cannot start a stream before 0 (Matroska, where AAC's priming begins before the
# video) moves every stream alike, as ffmpeg's copy does.
frame_times() {
  local first
  first=$(probe -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 "$1" | head -1)
  probe -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$1" |
    awk -v sound="$first" '!/^-?[0-9.]+,?$/ { next } !seen++ { t0 = $1 } { print $1 - t0 }
      END { if (sound != "") print t0 - sound }'
}
# Two lists of times agree where each pair lies within the coarsest time base's step (Matroska: 1 ms).
same_times() {
  paste -d' ' <(echo "$1") <(echo "$2") |
    awk 'NF != 2 { bad = 1 } NF == 2 { d = $1 - $2; if (d < 0) d = -d; if (d > 0.0015) bad = 1 } END { exit bad }'
}

# name | how ffmpeg makes the input | its planar format | OUTPUT's extension
cases="
ffv1_avi|$picture $sound -c:v ffv1 -pix_fmt yuv420p -c:a pcm_s16le in.avi|yuv420p|mkv
mjpeg_avi_full_range|$picture $sound -c:v mjpeg -q:v 2 -pix_fmt yuvj422p -c:a pcm_s16le in.avi|yuv422p|mkv
ffv1_mkv_10_bit_422_bff|$picture $sound -vf setfield=bff -field_order bb -c:v ffv1 -pix_fmt yuv422p10le -c:a flac in.mkv|yuv422p10le|mkv
ntsc_dv|$picture $sound -vf setfield=bff -c:v dvvideo -pix_fmt yuv411p -ar 48000 -ac 2 -c:a pcm_s16le -f dv in.dv|yuv411p|mkv
ntsc_dv_avi|$picture $sound -c:v dvvideo -pix_fmt yuv411p -ar 48000 -ac 2 -c:a pcm_s16le in.avi|yuv411p|mkv
ntsc_dv_mov|$picture $sound -c:v dvvideo -pix_fmt yuv411p -ar 48000 -ac 2 -c:a pcm_s16le in.mov|yuv411p|mov
yuy2_avi|$picture $sound -c:v rawvideo -pix_fmt yuyv422 -c:a pcm_s16le in.avi|yuv422p|mkv
nv12_mkv|$picture -c:v rawvideo -pix_fmt nv12 in.mkv|yuv420p|mkv
h264_aac_mp4|$picture $sound -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac in.mp4|yuv420p|mkv
prores_10_bit_mov|$picture $sound -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s24le in.mov|yuv422p10le|mkv
mono_mkv|$picture -c:v ffv1 -pix_fmt gray in.mkv|gray|mkv
two_sounds_and_subtitles|$picture $sound -f lavfi -i sine=frequency=880:sample_rate=44100:duration=0.6 -i subs.srt -map 0 -map 1 -map 2 -map 3 -c:v ffv1 -pix_fmt yuv420p -c:a:0 flac -c:a:1 aac -c:s srt -metadata title=Tape -metadata:s:a:1 language=fre in.mkv|yuv420p|mkv
"
printf '1\n00:00:00,000 --> 00:00:00,500\nOne\n\n2\n00:00:00,600 --> 00:00:01,000\nTwo\n' >subs.srt

while IFS='|' read -r name made planar extension; do
  [ -n "$name" ] || continue
  rm -f in.* out.* ref.* ./*.raw
  # shellcheck disable=SC2086
  make_file $made
  input=$(ls in.*)
  output=out.$extension
  if ! "$tool" --quiet --plugin-output "$input" "$output" 2>err.txt; then
    fail "$name: the run failed: $(cat err.txt)"
    continue
  fi
  [ -z "$(ls -A | grep '\.part$')" ] || fail "$name: a part file is left"
  # The YUV4MPEG2 path on the same decoded frames, from a stream ffmpeg writes of them as they are.
  # The range as the input tells it; the frames taken as they are decoded (MJPEG's yuvj formats are
  # their yuv namesakes, full range), so that ffmpeg converts no sample.
  range=$(probe -select_streams v:0 -show_entries stream=color_range -of csv=p=0 "$input")
  decoded=$(probe -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$input")
  [ "$range" = pc ] || range=tv
  case $decoded in yuvj*) raw_of "$input" "$decoded" in.raw ;; *) raw_of "$input" "$planar" in.raw ;; esac
  size=$(probe -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$input")
  "$ffmpeg" -nostdin -v error -f rawvideo -pix_fmt "$planar" -s "$size" -r 30000/1001 -color_range "$range" -i in.raw \
    -strict -1 -f yuv4mpegpipe ref.y4m
  "$tool" --quiet --plugin-output ref.y4m ref.out.y4m || fail "$name: the YUV4MPEG2 run failed"
  raw_of ref.out.y4m "$planar" ref.raw
  if [ "$extension" = mkv ]; then
    raw_of "$output" "$planar" out.raw
    cmp -s out.raw ref.raw || fail "$name: the video differs from the YUV4MPEG2 path's"
    cmp -s out.raw in.raw && fail "$name: the filter changed nothing"
    [ "$(probe -select_streams v:0 -show_entries stream=codec_name,pix_fmt -of csv=p=0 "$output")" = "ffv1,$planar" ] ||
      fail "$name: not FFV1 in $planar: $(probe -select_streams v:0 -show_entries stream=codec_name,pix_fmt -of csv=p=0 "$output")"
  fi
  if [ "$planar" != gray ] && [ "$extension" = mkv ]; then
    for plane in u v; do
      [ "$(plane_sums "$input" $plane)" = "$(plane_sums "$output" $plane)" ] || fail "$name: chroma $plane changed"
    done
  fi
  [ "$(stream_kinds "$input")" = "$(stream_kinds "$output")" ] ||
    fail "$name: streams $(stream_kinds "$input") became $(stream_kinds "$output")"
  for kind in a s; do
    [ "$(packet_sums "$input" $kind)" = "$(packet_sums "$output" $kind)" ] || fail "$name: the $kind packets changed"
  done
  in_tags=$(video_tags "$input")
  out_tags=$(video_tags "$output")
  # Tags the input leaves unknown may be told in the output.
  [ "$in_tags" = "$out_tags" ] || [ "$(echo "$in_tags" | tr -d ',unknown')" = "" ] ||
    fail "$name: video tags $in_tags became $out_tags"
  frames_in=$(probe -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$input")
  frames_out=$(probe -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$output")
  [ "$frames_in" = "$frames_out" ] || fail "$name: $frames_in frames became $frames_out"
  same_times "$(frame_times "$input")" "$(frame_times "$output")" || fail "$name: the frames' times changed"
  if [ "$name" = two_sounds_and_subtitles ]; then
    [ "$(probe -show_entries format_tags=title -of csv=p=0 "$output")" = Tape ] || fail "$name: the title is lost"
    [ "$(probe -select_streams a:1 -show_entries stream_tags=language -of csv=p=0 "$output")" = fre ] ||
      fail "$name: the second sound's language is lost"
  fi
done <<<"$cases"

# H.264 out: same chroma and depth where x264 takes them, the sound copied.
make_file $picture $sound -c:v ffv1 -pix_fmt yuv422p10le -c:a aac in.mkv
"$tool" --quiet -y in.mkv out.mp4 2>err.txt || fail "H.264 out: $(cat err.txt)"
[ "$(probe -select_streams v:0 -show_entries stream=codec_name,pix_fmt -of csv=p=0 out.mp4)" = "h264,yuv422p10le" ] ||
  fail "H.264 out: $(probe -select_streams v:0 -show_entries stream=codec_name,pix_fmt -of csv=p=0 out.mp4)"
[ "$(packet_sums in.mkv a)" = "$(packet_sums out.mp4 a)" ] || fail "H.264 out: the sound changed"

# Sound that MP4 cannot hold (PCM, 16 and 24 bits) is encoded losslessly, and said so: the same samples.
for bits in s16le s24le; do
  make_file $picture $sound -c:v ffv1 -pix_fmt yuv420p -c:a pcm_$bits in.avi
  "$tool" --quiet -y in.avi out.mp4 2>err.txt || fail "PCM $bits into MP4: $(cat err.txt)"
  grep -q "sound stream 1 (pcm_$bits) is encoded as alac (lossless): the mp4 container cannot hold pcm_$bits" err.txt ||
    fail "PCM $bits into MP4: $(cat err.txt)"
  [ "$("$ffmpeg" -nostdin -v error -i in.avi -map 0:a -c:a pcm_s32le -f md5 -)" = \
    "$("$ffmpeg" -nostdin -v error -i out.mp4 -map 0:a -c:a pcm_s32le -f md5 -)" ] || fail "PCM $bits into MP4: other samples"
done

# YUV4MPEG2 in, a container out: no longer YUV4MPEG2 under an .mp4 name.
make_file $picture -pix_fmt yuv420p -f yuv4mpegpipe capture.y4m
"$tool" --quiet capture.y4m clean.mp4 2>err.txt || fail "y4m to mp4: $(cat err.txt)"
[ "$(probe -show_entries format=format_name -of default=nw=1:nk=1 clean.mp4)" = "mov,mp4,m4a,3gp,3g2,mj2" ] ||
  fail "y4m to mp4 wrote $(head -c 20 clean.mp4 | tr -d '\0')"
# And YUV4MPEG2 to YUV4MPEG2 through a file is the stream's path, byte for byte.
"$tool" --quiet capture.y4m a.y4m && "$tool" --quiet - - <capture.y4m >b.y4m && cmp -s a.y4m b.y4m ||
  fail "y4m to y4m differs from the pipe's"

# A trimmed piece equals the same frames of the whole run; the other streams are cut with it.
make_file $picture $sound -c:v ffv1 -pix_fmt yuv422p -c:a pcm_s16le in.mkv
"$tool" --quiet --plugin-output -y in.mkv whole.mkv && "$tool" --quiet --plugin-output --start 0.2 --duration 0.2 in.mkv piece.mkv ||
  fail "trim: the runs failed"
"$ffmpeg" -nostdin -v error -y -i whole.mkv -fps_mode passthrough -vf trim=start_frame=6:end_frame=12 -f rawvideo -pix_fmt yuv422p whole.raw
raw_of piece.mkv yuv422p piece.raw
cmp -s whole.raw piece.raw || fail "trim: the piece differs from frames 6-11 of the whole run"
# The sound of the same 0.2 s, to a packet (PCM in Matroska: packets of about 21 ms, each kept whole
# where it starts within the piece).
sound_times=$(probe -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 piece.mkv)
echo "$sound_times" | awk -F, 'NR == 1 { first = $1 } { end = $1 + $2 } END { exit !(first < 0.022 && end > 0.17 && end < 0.23) }' ||
  fail "trim: the sound is $(echo "$sound_times" | head -1) to $(echo "$sound_times" | tail -1)"
first=$(probe -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 piece.mkv | head -1)
awk -v t="$first" 'BEGIN { exit !(t < 0.002) }' || fail "trim: the piece starts at $first"

# RGB is refused, naming the conversion, and nothing is written.
make_file $picture -c:v ffv1 -pix_fmt bgr0 rgb.mkv
"$tool" --quiet rgb.mkv rgb-out.mkv 2>err.txt
status=$?
[ $status = 1 ] || fail "RGB: exit status $status"
grep -q 'the video is RGB (bgr0).*-pix_fmt yuv444p' err.txt || fail "RGB: $(cat err.txt)"
[ ! -e rgb-out.mkv ] || fail "RGB: an output was written"

# A run that fails leaves no file under the final name nor a part file; an existing OUTPUT stays.
echo keep >kept.mkv
"$tool" --quiet -n in.mkv kept.mkv 2>/dev/null
[ "$(cat kept.mkv)" = keep ] || fail "-n: the existing output changed"
"$tool" --quiet -y --video-options no_such_option=1 in.mkv kept.mkv 2>err.txt && fail "a bad encoder option ran"
[ "$(cat kept.mkv)" = keep ] || fail "a failed run replaced the existing output"
[ -z "$(ls -A | grep '\.part$')" ] || fail "a failed run left a part file"
"$tool" --quiet -y in.mkv in.mkv 2>/dev/null && fail "input and output the same file ran"

# A stop request (SIGTERM: a script's background job ignores SIGINT) ends the run at a frame
# boundary: the file is ended and put under its name, whole, with the frames done, and said so; no
# part file stays.
make_file -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=10 -c:v ffv1 -pix_fmt yuv420p long.mkv
"$tool" --plugin-output --threads 1 long.mkv stopped.mkv 2>err.txt &
pid=$!
sleep 1
kill -TERM $pid
wait $pid
status=$?
if [ $status = 0 ]; then
  echo "media files: the run ended before the stop request; nothing to judge" >&2
else
  [ $status = 143 ] || fail "stop: exit status $status: $(cat err.txt)"
  grep -q 'stopped.mkv holds the [0-9]* frames written before the run ended' err.txt || fail "stop: $(cat err.txt)"
  done_frames=$(probe -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 stopped.mkv)
  [ "${done_frames:-0}" -gt 0 ] && [ "$done_frames" -lt 300 ] || fail "stop: the file holds ${done_frames:-no} frames"
fi
[ -z "$(ls -A | grep '\.part$')" ] || fail "stop: a part file is left"

# Several files into a folder: a broken one is reported, the others are written.
head -c 20000 /dev/urandom >broken.avi
cp in.mkv second.mkv
"$tool" --quiet --output-dir done in.mkv broken.avi second.mkv 2>err.txt
status=$?
[ $status != 0 ] || fail "batch: a broken file, yet exit status 0"
grep -q '^veltrane: broken.avi: ' err.txt || fail "batch: the broken file is not named: $(cat err.txt)"
for made in done/in-clean.mkv done/second-clean.mkv; do
  [ "$(probe -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 $made)" = 18 ] ||
    fail "batch: $made is not whole"
done
[ ! -e done/broken-clean.avi ] || fail "batch: the broken file left an output"

# --measure on any file.
"$tool" --measure in.mkv >measure.txt 2>err.txt || fail "--measure on a file: $(cat err.txt)"
[ -s measure.txt ] || fail "--measure printed nothing"

if [ "$failures" -ne 0 ]; then
  echo "media files: $failures failure(s)" >&2
  exit 1
fi
echo "media files: every case as the input"
