/*
 * Demuxes and decodes a file, and gives out its video as planar frames while the other streams'
 * packets go to the link. Opening already decodes the first picture, because the header is built
 * from it, and queues it. read_frame then takes from pending_, which fill_pending refills through
 * decode_picture and take_picture. With a trim, a frame beside each end of the range is given out
 * as well, marked as not written. Without a link, the other streams' packets are dropped.
 */
#include "tool/media/media_source.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "tool/formats/frame_fit.h"
#include "tool/formats/yc_frame.h"
#include "tool/media/planar_frame.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

// Times given in decimal seconds meet frame times given as fractions: a frame that starts within a
// microsecond of a boundary counts as starting on it.
constexpr double TIME_TOLERANCE = 1e-6;

// After the video of a trimmed range ends, the other streams' packets are read on this far past its
// end: a container interleaves its streams within a second or so.
constexpr double OTHER_STREAMS_LAG = 10.0;

// The libraries' own messages: their errors alone, each a line of the program's, since the tool
// says itself what a run did; their warnings (an estimated duration, an encoder's settings) are noise
// to a user who chose no encoder settings.
void library_message(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  // Without the libraries' "[component @ address]" before it.
  int print_prefix = 0;
  char line[1024];
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &print_prefix);
  std::fprintf(stderr, "veltrane: %s", line);
  const size_t length = std::strlen(line);
  // A message cut to fit the buffer has lost its line end, so one is added.
  if (length == 0 || line[length - 1] != '\n') std::fputc('\n', stderr);
}

void quiet_libraries() {
  // Once, however many files a run opens.
  static const bool quieted = (av_log_set_callback(library_message), true);
  (void)quieted;
}

}  // namespace

std::string media_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

MediaSource::MediaSource(const std::string& path, const Trim& trim, MediaLink* link)
    : path_(path == "-" ? "standard input" : path), trim_(trim), link_(link) {
  // A refused file gives back what the libraries took so far: no destructor runs for a constructor
  // that throws.
  try {
    open(path);
  } catch (...) {
    release();
    throw;
  }
}

void MediaSource::open(const std::string& path) {
  quiet_libraries();
  int result = avformat_open_input(&format_, path == "-" ? "pipe:0" : path.c_str(), nullptr, nullptr);
  // Trouble with the path itself is an IoError; any other failure is put down to the content, an
  // InputError.
  if (result == AVERROR(ENOENT) || result == AVERROR(EACCES) || result == AVERROR(EISDIR)) {
    throw IoError("cannot open " + path_ + ": " + media_error_text(result));
  }
  if (result < 0) throw InputError(path_ + " cannot be read as video: " + media_error_text(result));
  result = avformat_find_stream_info(format_, nullptr);
  if (result < 0) throw InputError(path_ + " cannot be read as video: " + media_error_text(result));
  const AVCodec* codec = nullptr;
  video_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (video_index_ == AVERROR_DECODER_NOT_FOUND) {
    // The search is repeated without asking for a decoder, which finds the stream whose codec the
    // message names.
    const AVCodecParameters* video =
        format_->streams[av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)]->codecpar;
    throw InputError(path_ + ": no decoder for its video (" + avcodec_get_name(video->codec_id) + ")");
  }
  if (video_index_ < 0) throw InputError(path_ + " holds no video stream");
  AVStream* stream = format_->streams[video_index_];
  decoder_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  picture_ = av_frame_alloc();
  if (!decoder_ || !packet_ || !picture_) throw std::bad_alloc();
  if (avcodec_parameters_to_context(decoder_, stream->codecpar) < 0) throw std::bad_alloc();
  decoder_->pkt_timebase = stream->time_base;
  result = avcodec_open2(decoder_, codec, nullptr);
  if (result < 0) throw InputError(path_ + ": its video decoder does not start: " + media_error_text(result));

  frame_rate_ = av_guess_frame_rate(format_, stream, nullptr);
  origin_ = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // The tick that becomes time 0 in the output. With a time base of 1/1000, a stream starting at
  // 500 and a trim start of 2 s, it is 500 + 2000 = 2500.
  if (trim_.start) time_offset_ = origin_ + std::llround(*trim_.start / av_q2d(stream->time_base));
  if (!trim_.any()) time_offset_ = 0;

  // Comes after the offsets are set, since packets of other streams met on the way to the first
  // picture are already shifted by them.
  if (!decode_picture()) throw InputError(path_ + " holds no video frames");
  std::string refusal;
  const ColourSpace* colour = planar_colour_space(static_cast<AVPixelFormat>(picture_->format), refusal);
  if (!colour) throw InputError(path_ + ": " + refusal);
  picture_format_ = static_cast<AVPixelFormat>(picture_->format);
  const std::string too_large = frame_size_problem(picture_->width, picture_->height);
  if (!too_large.empty()) throw InputError(too_large + fit_advice(picture_->width, picture_->height));
  // The container's aspect wins over the decoder's; a numerator of 0 means it gives none.
  AVRational aspect = stream->sample_aspect_ratio.num ? stream->sample_aspect_ratio : picture_->sample_aspect_ratio;
  const AVColorRange range =
      stream->codecpar->color_range != AVCOL_RANGE_UNSPECIFIED ? stream->codecpar->color_range : picture_->color_range;
  // The yuvj formats are full range by name, whatever the tags say.
  const bool full_by_name = picture_format_ == AV_PIX_FMT_YUVJ420P || picture_format_ == AV_PIX_FMT_YUVJ422P ||
                            picture_format_ == AV_PIX_FMT_YUVJ444P || picture_format_ == AV_PIX_FMT_YUVJ411P;
  header_ = parse_stream_header(
      planar_header_line(picture_->width, picture_->height, frame_rate_, aspect, stream->codecpar->field_order, *colour,
                         full_by_name ? AVCOL_RANGE_JPEG : range, stream->codecpar->chroma_location));
  tables_.emplace(sample_tables(header_.layout));
  // The first picture has waited in picture_ until now, because take_picture needs the layout in
  // header_.
  take_picture();
}

MediaSource::~MediaSource() { release(); }

void MediaSource::release() {
  // Each of these calls does nothing for a null pointer and leaves null behind, so parts that were
  // never made do no harm.
  av_frame_free(&picture_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
  avformat_close_input(&format_);
}

double MediaSource::seconds_of(int64_t pts, AVRational time_base) const {
  // Seconds count from the start of the video, whichever stream the time is from. With the video's
  // origin at 0.5 s, an audio time of 72000 in 1/48000 is 1.5 - 0.5 = 1 s.
  return static_cast<double>(pts) * av_q2d(time_base) -
         static_cast<double>(origin_) * av_q2d(format_->streams[video_index_]->time_base);
}

bool MediaSource::decode_picture() {
  for (;;) {
    // Pictures are taken out before anything more is put in: one packet can give none or several,
    // and EAGAIN says that the decoder wants input.
    int result = avcodec_receive_frame(decoder_, picture_);
    if (result == 0) return true;
    if (result == AVERROR_EOF) return false;
    if (result != AVERROR(EAGAIN)) {
      throw InputError(path_ + ": the video cannot be decoded: " + media_error_text(result));
    }
    result = av_read_frame(format_, packet_);
    if (result == AVERROR_EOF) {
      // A null packet starts draining: the next calls give the pictures the decoder still holds,
      // then the end.
      avcodec_send_packet(decoder_, nullptr);
      continue;
    }
    if (result < 0) throw InputError(path_ + " cannot be read on: " + media_error_text(result));
    if (packet_->stream_index != video_index_) {
      // Leaves packet_ blank on each path that returns, whether dropped or moved out, so the next
      // read can use it again.
      pass_packet(packet_);
      continue;
    }
    result = avcodec_send_packet(decoder_, packet_);
    // The decoder holds its own reference by now, so ours is released before the result is looked
    // at.
    av_packet_unref(packet_);
    // A damaged packet costs its picture, as in any player; the stream goes on.
    if (result == AVERROR_INVALIDDATA) {
      ++damaged_packets_;
    } else if (result < 0) {
      throw InputError(path_ + ": the video cannot be decoded: " + media_error_text(result));
    }
  }
}

void MediaSource::pass_packet(AVPacket* packet) {
  if (!link_ || packet->stream_index == video_index_) {
    av_packet_unref(packet);
    return;
  }
  const AVStream* stream = format_->streams[packet->stream_index];
  if (trim_.any()) {
    // A packet with neither time cannot be placed in the range, so it is kept.
    const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (when != AV_NOPTS_VALUE) {
      const double seconds = seconds_of(when, stream->time_base);
      const double start = trim_.start.value_or(0.0);
      const bool before = seconds < start - TIME_TOLERANCE;
      // The range holds its start but not its end: 3 s from 2 s takes times from 2 up to 5. Both
      // ends are shifted by the same tolerance, so of two ranges that meet, a packet falls into
      // one.
      const bool after = trim_.duration && seconds >= start + *trim_.duration - TIME_TOLERANCE;
      if (before || after) {
        av_packet_unref(packet);
        return;
      }
    }
    // The offset is in the video's ticks and has to be converted: 2500 in 1/1000 becomes 120000 in
    // 1/48000.
    const int64_t offset = av_rescale_q(time_offset_, format_->streams[video_index_]->time_base, stream->time_base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= offset;
  }
  AVPacket* kept = av_packet_alloc();
  if (!kept) throw std::bad_alloc();
  // The data moves into a packet of its own, which the link then owns, while packet_ stays here
  // for the next read.
  av_packet_move_ref(kept, packet);
  link_->push_packet(kept);
}

void MediaSource::take_picture() {
  const AVStream& stream = *format_->streams[video_index_];
  // The layout and tables are set up once, from the first picture, so a later one that differs
  // cannot be converted.
  if (picture_->format != picture_format_ || picture_->width != header_.layout.width ||
      picture_->height != header_.layout.height) {
    throw InputError(path_ + ": the video changes its format or size after " + std::to_string(pictures_) + " frames");
  }
  int64_t pts = picture_->best_effort_timestamp;
  // One frame's length in stream ticks: at 25 frames a second and a time base of 1/90000, it is
  // 3600.
  const int64_t frame_ticks = av_rescale_q(1, av_inv_q(frame_rate_), stream.time_base);
  // A picture without a time follows the one before by one frame; the very first takes the
  // stream's start.
  if (pts == AV_NOPTS_VALUE) pts = pictures_ == 0 ? origin_ : last_pts_ + frame_ticks;
  last_pts_ = pts;
  ++pictures_;
  Pending taken;
  picture_to_frame(*picture_, header_.layout, taken.data);
  taken.timing = FrameTiming{pts - time_offset_, true, picture_->interlaced_frame != 0, picture_->top_field_first != 0};
  // Gives the picture's buffers back, so all that reads picture_ has to come before this.
  av_frame_unref(picture_);
  if (!trim_.any()) {
    pending_.push_back(std::move(taken));
    return;
  }
  const double seconds = seconds_of(pts, stream.time_base);
  const double start = trim_.start.value_or(0.0);
  if (seconds < start - TIME_TOLERANCE) {
    taken.timing.written = false;
    // Each earlier frame replaces the one before, so the last one ahead of the range remains as
    // its neighbour.
    before_range_ = std::move(taken);
    return;
  }
  // Queued ahead of the first frame that reaches the start, which keeps the frames in order. If no
  // frame gets that far, it is never given out.
  if (before_range_) {
    pending_.push_back(std::move(*before_range_));
    before_range_.reset();
  }
  // The first frame at or past the end is still queued, as the neighbour on that side, and the
  // flag stops further decoding.
  if (trim_.duration && seconds >= start + *trim_.duration - TIME_TOLERANCE) {
    taken.timing.written = false;
    range_ended_ = true;
  }
  pending_.push_back(std::move(taken));
}

bool MediaSource::fill_pending() {
  // Loops because a picture before the range queues nothing, while the one that reaches the start
  // can queue two.
  while (pending_.empty() && !range_ended_) {
    if (!decode_picture()) break;
    take_picture();
  }
  return !pending_.empty();
}

void MediaSource::finish_other_streams() {
  if (!link_ || others_finished_) return;
  // Set before reading, so that further read_frame calls after the end do not read on.
  others_finished_ = true;
  // Without a duration the end is infinite, and the packets are read until the file ends.
  const double end = trim_.duration ? trim_.start.value_or(0.0) + *trim_.duration : HUGE_VAL;
  while (av_read_frame(format_, packet_) >= 0) {
    const AVStream* stream = format_->streams[packet_->stream_index];
    // Decoding time comes first here, unlike in pass_packet, since it rises in file order where
    // presentation times may jump back.
    const int64_t when = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
    // Worked out before pass_packet, which empties the packet. For a range that ends at 5 s,
    // reading stops after the first packet past 15 s, on whichever stream.
    const bool far_past = when != AV_NOPTS_VALUE && seconds_of(when, stream->time_base) > end + OTHER_STREAMS_LAG;
    pass_packet(packet_);
    if (far_past) break;
  }
}

bool MediaSource::read_frame(StreamFrame& frame) {
  if (!fill_pending()) {
    finish_other_streams();
    return false;
  }
  Pending& next = pending_.front();
  // Queued before the frame is handed out, so the writing side finds the timing when that frame
  // reaches it.
  if (link_) link_->push_timing(next.timing);
  frame.marker_params.clear();
  // Swaps buffers instead of copying; the caller's old one goes away with the queue's entry.
  frame.data.swap(next.data);
  pending_.pop_front();
  return true;
}

void MediaSource::to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const {
  frame_to_yc(header_.layout, *tables_, frame.data.data(), image, pitch);
}

void MediaSource::to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const {
  frame_to_luma(header_.layout, *tables_, frame.data.data(), luma, pitch);
}

std::optional<double> MediaSource::expected_seconds() const {
  const AVStream& stream = *format_->streams[video_index_];
  // Stays negative when neither the stream nor the container gives a length.
  double total = -1;
  if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
    total = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    total = static_cast<double>(format_->duration) / AV_TIME_BASE;
  }
  if (total < 0) return std::nullopt;
  const double start = trim_.start.value_or(0.0);
  // A start past the end gives 0, not a negative time. Of a 60 s file, 20 s from 50 s leaves 10.
  double seconds = std::max(0.0, total - start);
  if (trim_.duration) seconds = std::min(seconds, *trim_.duration);
  return seconds;
}

std::optional<int64_t> MediaSource::expected_frames() const {
  const AVStream& stream = *format_->streams[video_index_];
  // The container's count covers the whole stream, so it serves only when nothing is trimmed.
  if (!trim_.any() && stream.nb_frames > 0) return stream.nb_frames;
  const std::optional<double> seconds = expected_seconds();
  if (!seconds || frame_rate_.num <= 0) return std::nullopt;
  const int64_t frames = std::llround(*seconds * av_q2d(frame_rate_));
  // The neighbours are read too, so they are counted: 4 s from 2 s at 25 frames a second gives 100
  // + 1 + 1 = 102.
  return trim_.any() ? frames + (trim_.start.value_or(0.0) > 0) + (trim_.duration ? 1 : 0) : frames;
}

}  // namespace tool
