/*
 * Decodes a sound stream and encodes it again without loss, handing the finished packets to a
 * callback. The constructor opens both codecs and adds the output stream, so it has to run before
 * the container's header is written. Decoded samples wait in a FIFO, because decoder and encoder
 * frames differ in length, and are cut there into frames the encoder accepts. Times come from the
 * first decoded frame and a running count of samples. flush must be the last call, since it ends
 * both codecs' input.
 */
#include "tool/media/sound_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tool/media/media_source.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

// The encoders tried, the lossless ones alone.
constexpr AVCodecID LOSSLESS_SOUND[] = {AV_CODEC_ID_ALAC, AV_CODEC_ID_FLAC};

// An encoder without a list declares no limit, so it passes; otherwise the list ends at
// AV_SAMPLE_FMT_NONE.
bool takes_format(const AVCodec& codec, AVSampleFormat format) {
  if (!codec.sample_fmts) return true;
  for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == format) return true;
  }
  return false;
}

// The format the decoder's samples go to the encoder in: their own, or the same samples in planes
// (or interleaved), whichever the encoder takes.
AVSampleFormat moved_format(const AVCodec& codec, AVSampleFormat decoded) {
  // The decoder's own format comes first, as it spares the rearranging in drain_decoder.
  // Interleaved s16 goes to ALAC as s16p; floating-point sound, as AAC decodes to, finds no match
  // in ALAC or FLAC and gives AV_SAMPLE_FMT_NONE instead of a lossy conversion.
  if (takes_format(codec, decoded)) return decoded;
  const AVSampleFormat planar = av_get_planar_sample_fmt(decoded);
  if (takes_format(codec, planar)) return planar;
  const AVSampleFormat packed = av_get_packed_sample_fmt(decoded);
  if (takes_format(codec, packed)) return packed;
  return AV_SAMPLE_FMT_NONE;
}

// The sample format a decoder of these parameters gives, found by opening it.
AVSampleFormat decoded_format(const AVCodecParameters& sound) {
  const AVCodec* decoder = avcodec_find_decoder(sound.codec_id);
  if (!decoder) return AV_SAMPLE_FMT_NONE;
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  if (context && avcodec_parameters_to_context(context, &sound) >= 0 && avcodec_open2(context, decoder, nullptr) >= 0) {
    format = context->sample_fmt;
  }
  // Reached on failure too; freeing a null context does nothing.
  avcodec_free_context(&context);
  return format;
}

}  // namespace

// The order of LOSSLESS_SOUND is the preference: FLAC is tried only when ALAC does not fit. A
// container that cannot say whether it holds a codec answers with a negative number, which counts
// as no.
const AVCodec* SoundEncoder::choose(const AVOutputFormat& container, const AVCodecParameters& sound) {
  const AVSampleFormat decoded = decoded_format(sound);
  if (decoded == AV_SAMPLE_FMT_NONE) return nullptr;
  for (AVCodecID id : LOSSLESS_SOUND) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec && avformat_query_codec(&container, id, FF_COMPLIANCE_EXPERIMENTAL) == 1 &&
        moved_format(*codec, decoded) != AV_SAMPLE_FMT_NONE) {
      return codec;
    }
  }
  return nullptr;
}

SoundEncoder::SoundEncoder(const AVStream& in, const AVCodec& encoder, AVFormatContext& output)
    : in_time_base_(in.time_base) {
  const AVCodec* decoder = avcodec_find_decoder(in.codecpar->codec_id);
  decoder_ = avcodec_alloc_context3(decoder);
  encoder_ = avcodec_alloc_context3(&encoder);
  decoded_ = av_frame_alloc();
  planar_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!decoder_ || !encoder_ || !decoded_ || !planar_ || !packet_) throw std::bad_alloc();
  if (avcodec_parameters_to_context(decoder_, in.codecpar) < 0) throw std::bad_alloc();
  // Gives the decoder the unit of the packets' times, which it needs to correct a frame's time
  // when it drops samples at the start.
  decoder_->pkt_timebase = in.time_base;
  int result = avcodec_open2(decoder_, decoder, nullptr);
  if (result < 0) throw UsageError(std::string("the sound cannot be decoded: ") + media_error_text(result));
  // Must follow the opening of the decoder, which may settle its format only then, and precede the
  // opening of the encoder.
  encoder_->sample_fmt = moved_format(encoder, decoder_->sample_fmt);
  encoder_->sample_rate = decoder_->sample_rate;
  // A file that gives the number of channels alone gets the usual layout of that many.
  if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&encoder_->ch_layout, decoder_->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&encoder_->ch_layout, &decoder_->ch_layout) < 0) {
    throw std::bad_alloc();
  }
  // One tick is one sample, so take_frames can advance the time by a frame's sample count.
  encoder_->time_base = AVRational{1, decoder_->sample_rate};
  // 24-bit sound is decoded into 32-bit samples; this tells the encoder how many of those bits
  // count.
  encoder_->bits_per_raw_sample =
      in.codecpar->bits_per_raw_sample > 0 ? in.codecpar->bits_per_raw_sample : in.codecpar->bits_per_coded_sample;
  // Such containers keep the codec's setup in their own header, and the encoder must know before
  // it is opened.
  if (output.oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  result = avcodec_open2(encoder_, &encoder, nullptr);
  if (result < 0) {
    throw UsageError(std::string("the sound cannot be encoded as ") + encoder.name + ": " + media_error_text(result));
  }
  out_ = avformat_new_stream(&output, nullptr);
  if (!out_) throw std::bad_alloc();
  // Copied after the opening, when the encoder has filled in its frame size and setup data.
  if (avcodec_parameters_from_context(out_->codecpar, encoder_) < 0) throw std::bad_alloc();
  out_->time_base = encoder_->time_base;
  out_->disposition = in.disposition;
  av_dict_copy(&out_->metadata, in.metadata, 0);
  // 4096 samples is only the starting size; the FIFO grows when more are written.
  waiting_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096);
  if (!waiting_) throw std::bad_alloc();
}

// out_ is not freed here, as it belongs to the output context, which must outlive the use of this
// object.
SoundEncoder::~SoundEncoder() {
  if (waiting_) av_audio_fifo_free(waiting_);
  av_packet_free(&packet_);
  av_frame_free(&planar_);
  av_frame_free(&decoded_);
  avcodec_free_context(&encoder_);
  avcodec_free_context(&decoder_);
}

// Draining after each packet also makes room in the decoder for the next one.
void SoundEncoder::push(const AVPacket& packet, const std::function<void(AVPacket*)>& write) {
  // A damaged packet loses its samples, as in any player.
  if (avcodec_send_packet(decoder_, &packet) >= 0) drain_decoder(write);
}

void SoundEncoder::drain_decoder(const std::function<void(AVPacket*)>& write) {
  while (avcodec_receive_frame(decoder_, decoded_) == 0) {
    // Only the first frame's time is read, or 0 where it has none: 500 in milliseconds becomes
    // 24000 at 48000 Hz.
    if (next_pts_ == AV_NOPTS_VALUE) {
      const int64_t pts = decoded_->pts != AV_NOPTS_VALUE ? decoded_->pts : 0;
      next_pts_ = av_rescale_q(pts, in_time_base_, encoder_->time_base);
    }
    const int channels = decoder_->ch_layout.nb_channels;
    if (encoder_->sample_fmt == decoder_->sample_fmt) {
      av_audio_fifo_write(waiting_, reinterpret_cast<void**>(decoded_->extended_data), decoded_->nb_samples);
    } else {
      // The same samples, from one layout to the other.
      av_frame_unref(planar_);
      // The buffer's size follows from format, sample count and channels, so these are set before
      // it is requested. planar_ holds interleaved samples when the encoder wants those.
      planar_->format = encoder_->sample_fmt;
      planar_->nb_samples = decoded_->nb_samples;
      if (av_channel_layout_copy(&planar_->ch_layout, &decoder_->ch_layout) < 0 ||
          av_frame_get_buffer(planar_, 0) < 0) {
        throw std::bad_alloc();
      }
      const int bytes = av_get_bytes_per_sample(decoder_->sample_fmt);
      const bool to_planes = av_sample_fmt_is_planar(encoder_->sample_fmt);
      for (int s = 0; s < decoded_->nb_samples; ++s) {
        for (int c = 0; c < channels; ++c) {
          // With 16-bit stereo, sample 3 of channel 1 lies at byte (3 * 2 + 1) * 2 = 14 when
          // interleaved, and at byte 6 of its own plane.
          const uint8_t* from = to_planes ? decoded_->extended_data[0] + (int64_t{s} * channels + c) * bytes
                                          : decoded_->extended_data[c] + int64_t{s} * bytes;
          uint8_t* to = to_planes ? planar_->extended_data[c] + int64_t{s} * bytes
                                  : planar_->extended_data[0] + (int64_t{s} * channels + c) * bytes;
          std::memcpy(to, from, static_cast<size_t>(bytes));
        }
      }
      av_audio_fifo_write(waiting_, reinterpret_cast<void**>(planar_->extended_data), planar_->nb_samples);
    }
    av_frame_unref(decoded_);
  }
  take_frames(false, write);
}

void SoundEncoder::take_frames(bool all, const std::function<void(AVPacket*)>& write) {
  // A frame_size of 0 means that the encoder takes any length. With 10000 samples waiting and
  // frames of 4096, two go out and 1808 stay; when all is set they follow as a short last frame.
  const int frame_size = encoder_->frame_size > 0 ? encoder_->frame_size : 4096;
  while (av_audio_fifo_size(waiting_) >= frame_size || (all && av_audio_fifo_size(waiting_) > 0)) {
    // A new frame each round, because the encoder may still hold a reference to the last one's
    // buffer.
    AVFrame* frame = av_frame_alloc();
    if (!frame) throw std::bad_alloc();
    frame->format = encoder_->sample_fmt;
    frame->nb_samples = std::min(frame_size, av_audio_fifo_size(waiting_));
    frame->sample_rate = encoder_->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      throw std::bad_alloc();
    }
    av_audio_fifo_read(waiting_, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples);
    frame->pts = next_pts_;
    next_pts_ += frame->nb_samples;
    try {
      encode(frame, write);
    } catch (...) {
      av_frame_free(&frame);
      throw;
    }
    av_frame_free(&frame);
  }
}

// A null frame tells the encoder that no more will come, and the loop then collects what it held
// back.
void SoundEncoder::encode(AVFrame* frame, const std::function<void(AVPacket*)>& write) {
  int result = avcodec_send_frame(encoder_, frame);
  if (result < 0) throw IoError(std::string("the sound's encoder failed: ") + media_error_text(result));
  while ((result = avcodec_receive_packet(encoder_, packet_)) == 0) {
    // The muxer may change the stream's time base when it writes the header, so it is read anew
    // for each packet.
    av_packet_rescale_ts(packet_, encoder_->time_base, out_->time_base);
    packet_->stream_index = out_->index;
    write(packet_);
  }
  // EAGAIN means that the encoder wants more input, EOF that it is drained; both are normal ends.
  if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
    throw IoError(std::string("the sound's encoder failed: ") + media_error_text(result));
  }
}

void SoundEncoder::flush(const std::function<void(AVPacket*)>& write) {
  // The stages are emptied in the order the samples pass them: decoder, FIFO, encoder. Another
  // order would leave samples behind.
  if (avcodec_send_packet(decoder_, nullptr) >= 0) drain_decoder(write);
  take_frames(true, write);
  encode(nullptr, write);
}

}  // namespace tool
