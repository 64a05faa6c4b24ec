// Sound that the output container cannot hold as it is, decoded and encoded anew: losslessly
// (ALAC, FLAC) where the container takes such a codec. The samples are moved, never converted:
// interleaved samples are laid out plane by plane where the encoder wants planes.
#pragma once

#include <functional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

namespace tool {

class SoundEncoder {
 public:
  // The lossless encoder the container holds for sound of these parameters, or null.
  static const AVCodec* choose(const AVOutputFormat& container, const AVCodecParameters& sound);

  // Adds the output stream to output. Throws UsageError where the sound cannot be encoded so.
  SoundEncoder(const AVStream& in, const AVCodec& encoder, AVFormatContext& output);
  ~SoundEncoder();
  SoundEncoder(const SoundEncoder&) = delete;
  SoundEncoder& operator=(const SoundEncoder&) = delete;

  int output_index() const { return out_->index; }
  // A packet of the input stream, its times already the output's, in the input's time base; the
  // packets made of it go to write.
  void push(const AVPacket& packet, const std::function<void(AVPacket*)>& write);
  // What the encoder still holds.
  void flush(const std::function<void(AVPacket*)>& write);

 private:
  void drain_decoder(const std::function<void(AVPacket*)>& write);
  void take_frames(bool all, const std::function<void(AVPacket*)>& write);
  void encode(AVFrame* frame, const std::function<void(AVPacket*)>& write);

  AVRational in_time_base_;
  AVStream* out_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVAudioFifo* waiting_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVFrame* planar_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t next_pts_ = AV_NOPTS_VALUE;  // in samples
};

}  // namespace tool
