// A video file written through FFmpeg's libraries from the filter path's frames (taken from a
// FrameSplitter): the video encoded in the frames' own pixel format where the encoder takes it, and
// every other stream of the input copied packet for packet, with the container's metadata, the
// chapters, the colour tags, the field order, the frame rate and the timestamps.
//
// The file is written under a name of its own in the output's folder and put under the output's
// name only by finish(), so that a run that fails leaves no half-written file there; discard() (or
// the destructor of a writer not finished) removes it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "tool/media/frame_splitter.h"
#include "tool/media/media_link.h"
#include "tool/media/media_source.h"
#include "tool/media/sound_encoder.h"
#include "tool/system/byte_streams.h"

namespace tool {

// --video-codec and --video-options: the encoder by the libraries' name, and its options as
// key=value pairs separated by colons; empty: chosen by the output's name.
struct VideoEncoding {
  std::string codec;
  std::string options;
};

// What OUTPUT's name asks for: YUV4MPEG2 (standard output, .y4m, no extension), a container the
// libraries write, or neither (an extension they know nothing of: a device's or a file's own name).
enum class OutputKind { y4m, container, unknown };
OutputKind output_kind(const std::string& output);
// The message for an OUTPUT of unknown kind where the input is no YUV4MPEG2 stream.
std::string unknown_container_message(const std::string& output);

class MediaWriter : public FrameConsumer {
 public:
  // note receives what the user should know of the choices made (a stream left out, a pixel format
  // the encoder could not take). Throws UsageError for an encoder or options that cannot be used.
  MediaWriter(const std::string& path, OutputCreation creation, const MediaSource& source, MediaLink& link,
              const VideoEncoding& encoding, std::function<void(const std::string&)> note);
  ~MediaWriter() override;
  MediaWriter(const MediaWriter&) = delete;
  MediaWriter& operator=(const MediaWriter&) = delete;

  void start(const std::string& header_line, const FrameShape& shape) override;
  void frame(const std::string& marker_line, const uint8_t* data) override;

  // Writes what the encoder and the queues still hold, ends the file and puts it under its name.
  void finish();
  // Removes the file being written.
  void discard();
  int64_t frames_written() const { return frames_written_; }

 private:
  void open_video(const FrameShape& shape);
  void copy_streams();
  void copy_chapters();
  void write_queued_packets();
  void encode(AVFrame* picture);
  void write_packet(AVPacket* packet);
  [[noreturn]] void fail_writing(int code);

  std::string path_;
  std::string part_path_;
  OutputCreation creation_;
  const MediaSource& source_;
  MediaLink& link_;
  VideoEncoding encoding_;
  std::function<void(const std::string&)> note_;
  AVFormatContext* output_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVFrame* planar_ = nullptr;     // the frame's own format
  AVFrame* converted_ = nullptr;  // the encoder's, where it differs
  SwsContext* conversion_ = nullptr;
  AVPacket* packet_ = nullptr;
  FrameShape shape_;
  int video_out_ = -1;
  AVCodecParameters* video_tags_ = nullptr;  // the input video's, for the colour tags and field order
  AVRational video_time_base_{1, 1};
  AVRational video_aspect_{0, 1};
  AVRational frame_rate_{0, 1};
  struct Copy {
    int index;             // of the output stream
    AVRational time_base;  // of the input stream
  };
  std::map<int, Copy> copied_;                            // by input stream index
  std::map<int, std::unique_ptr<SoundEncoder>> encoded_;  // input stream index: its encoder
  bool header_written_ = false;
  bool finished_ = false;
  int64_t frames_written_ = 0;
};

}  // namespace tool
