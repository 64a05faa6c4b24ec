// A video file read through FFmpeg's libraries as the runs' FrameSource: its first video stream is
// decoded and every picture written into the tool's planar frame layout (tool/media/planar_frame.h),
// under a YUV4MPEG2 header that describes it, so that the filter, the output settings and the
// YUV4MPEG2 writer take it as they take a YUV4MPEG2 stream. The packets of every other stream are
// handed on unchanged through the link, with each frame's timing, for the writer to copy.
//
// A trim keeps the frames whose time from the video's start lies in [start, start + duration), and
// reads one frame on either side of that range where the file has it, marked as not written: the
// filter sees a trimmed frame's neighbours as it does in a whole run. The other streams' packets are
// kept by the same rule (a packet is kept whole, from its start time). The kept range's start
// becomes time 0.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tool/formats/frame_source.h"
#include "tool/formats/luma_scale.h"
#include "tool/formats/y4m_format.h"
#include "tool/media/media_link.h"

namespace tool {

struct Trim {
  std::optional<double> start;     // seconds from the video's first frame
  std::optional<double> duration;  // seconds
  bool any() const { return start || duration; }
};

// A library's error code as words.
std::string media_error_text(int code);

class MediaSource : public FrameSource {
 public:
  // Opens the file and decodes its first picture. Throws InputError naming path. link, when given,
  // receives the timing of every frame and the packets of every other stream.
  MediaSource(const std::string& path, const Trim& trim, MediaLink* link);
  ~MediaSource() override;
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  const StreamHeader& header() const { return header_; }
  const FrameLayout& layout() const override { return header_.layout; }
  bool read_frame(StreamFrame& frame) override;
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override;
  void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const override;

  // The frames the run will read (the neighbours of a trim included), as the container tells.
  std::optional<int64_t> expected_frames() const;
  // Seconds of video the run will write, as the container tells.
  std::optional<double> expected_seconds() const;
  AVRational frame_rate() const { return frame_rate_; }

  const AVFormatContext& container() const { return *format_; }
  const AVStream& video_stream() const { return *format_->streams[video_index_]; }
  int video_index() const { return video_index_; }
  // The decoded pictures' format (the stream's own; YUY2 stays YUY2 here).
  AVPixelFormat picture_format() const { return picture_format_; }
  // Where the kept range starts in the video's time base (0 untrimmed): what output times are short of.
  int64_t time_offset() const { return time_offset_; }

 private:
  // The constructor's work, and the libraries' objects given back.
  void open(const std::string& path);
  void release();

  struct Pending {
    std::vector<uint8_t> data;
    FrameTiming timing;
  };
  bool decode_picture();
  void take_picture();
  void pass_packet(AVPacket* packet);
  bool fill_pending();
  void finish_other_streams();
  double seconds_of(int64_t pts, AVRational time_base) const;

  std::string path_;
  Trim trim_;
  MediaLink* link_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* picture_ = nullptr;
  int video_index_ = -1;
  AVPixelFormat picture_format_ = AV_PIX_FMT_NONE;
  AVRational frame_rate_{0, 1};
  int64_t origin_ = 0;       // the video's first time, in its time base
  int64_t time_offset_ = 0;  // origin_ plus the trim's start
  StreamHeader header_;
  std::optional<SampleTables> tables_;  // from the header, once the first picture is known
  bool decoder_drained_ = false;
  bool sent_end_ = false;
  bool range_ended_ = false;
  bool others_finished_ = false;
  std::optional<Pending> before_range_;  // the last picture before the trim's start
  std::deque<Pending> pending_;
  int64_t damaged_packets_ = 0;
  int64_t pictures_ = 0;
  int64_t last_pts_ = 0;
};

}  // namespace tool
