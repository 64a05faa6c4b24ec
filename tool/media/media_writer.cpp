/*
 * Turns the filter path's raw frames into encoded video and muxes them with the input's other
 * streams into a part file, which gets the output's name at the very end. The constructor sets up
 * the output's streams, chapters and metadata; start() opens the encoder from the first shape and
 * writes the container header; each frame() takes one timing from the link, writes the packets
 * queued there, then encodes its picture; finish() drains the encoders and ends the file. All
 * packets, whether copied, encoded sound or video, meet in write_packet(). The calls must come in
 * that order, and discard() abandons the file instead.
 */
#include "tool/media/media_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "tool/media/planar_frame.h"
#include "tool/system/tool_error.h"

namespace tool {
namespace {

std::string lower_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
  std::string extension = path.substr(dot + 1);
  for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return extension;
}

// The part file: hidden, in the output's folder (so that the rename stays on one file system), named
// after the output and this process.
std::string part_path_for(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".veltrane-" + std::to_string(getpid()) + ".part";
}

const char* kind_name(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_AUDIO:
      return "sound";
    case AVMEDIA_TYPE_SUBTITLE:
      return "subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "attachment";
    case AVMEDIA_TYPE_VIDEO:
      return "video";
    default:
      return "data";
  }
}

// The library returns null for a format it has no name for, and a std::string must not be built
// from null.
std::string pixel_format_name(AVPixelFormat format) {
  const char* name = av_get_pix_fmt_name(format);
  return name ? name : "?";
}

// The encoder a container gets when none is named: FFV1, lossless, where the container holds it;
// H.264 in the MPEG-4 family, whose players expect it.
const char* default_encoder(const std::string& extension, const AVOutputFormat* format) {
  if (extension == "mp4" || extension == "mov" || extension == "m4v") return "libx264";
  // The query answers 0 for a plain no and a negative code where the container cannot tell, so
  // FFV1 is also tried where the answer is unknown.
  if (avformat_query_codec(format, AV_CODEC_ID_FFV1, FF_COMPLIANCE_NORMAL) != 0) return "ffv1";
  return avcodec_get_name(format->video_codec);
}

}  // namespace

// The names that mean YUV4MPEG2 are settled before the libraries are asked, since they would find
// no container for "-" or for a name without an extension. Only a name with an extension can
// therefore come out as unknown. The last test catches other names for which the libraries pick
// their own YUV4MPEG2 muxer.
OutputKind output_kind(const std::string& output) {
  if (output == "-") return OutputKind::y4m;
  const std::string extension = lower_extension(output);
  if (extension.empty() || extension == "y4m") return OutputKind::y4m;
  const AVOutputFormat* format = av_guess_format(nullptr, output.c_str(), nullptr);
  if (!format) return OutputKind::unknown;
  return std::strcmp(format->name, "yuv4mpegpipe") == 0 ? OutputKind::y4m : OutputKind::container;
}

std::string unknown_container_message(const std::string& output) {
  return "no container is known by the extension ." + lower_extension(output) + " of " + output +
         ": name the OUTPUT .mkv (FFV1), .mp4 or .mov (H.264) or .y4m";
}

MediaWriter::MediaWriter(const std::string& path, OutputCreation creation, const MediaSource& source, MediaLink& link,
                         const VideoEncoding& encoding, std::function<void(const std::string&)> note)
    : path_(path),
      part_path_(part_path_for(path)),
      creation_(creation),
      source_(source),
      link_(link),
      encoding_(encoding),
      note_(std::move(note)) {
  // Guessed from the final name and passed on explicitly: the part file's name ends in .part, from
  // which no container could be told.
  const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
  if (!format) throw UsageError("no container is known for " + path);
  if (avformat_alloc_output_context2(&output_, format, nullptr, part_path_.c_str()) < 0) throw std::bad_alloc();
  // A stream is copied as it is wherever the container can hold it, FLAC in MP4 included, which the
  // libraries still call experimental.
  output_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  packet_ = av_packet_alloc();
  planar_ = av_frame_alloc();
  if (!packet_ || !planar_) throw std::bad_alloc();
  const std::string name = encoding_.codec.empty() ? default_encoder(lower_extension(path), format) : encoding_.codec;
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) throw UsageError("no video encoder named " + name + " (ffmpeg -encoders lists them)");
  if (codec->type != AVMEDIA_TYPE_VIDEO) throw UsageError(name + " encodes no video");
  // Only a plain 0 refuses the encoder; a negative answer means the container does not know, and
  // then the attempt goes on.
  if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 0) {
    throw UsageError(std::string("the ") + format->name + " container cannot hold " + name + " video");
  }
  // From here on the name is the encoder really used, default or not: open_video() compares it to
  // pick the built-in settings, and the error messages quote it.
  encoding_.codec = name;
  encoder_ = avcodec_alloc_context3(codec);
  if (!encoder_) throw std::bad_alloc();
  // Everything of the input is taken now, before the run reads it on a thread of its own: the video
  // stream first (its encoder is opened with the first frame), then the copies, chapters, metadata.
  const AVStream& in = source_.video_stream();
  video_tags_ = avcodec_parameters_alloc();
  if (!video_tags_ || avcodec_parameters_copy(video_tags_, in.codecpar) < 0) throw std::bad_alloc();
  // Made before copy_streams() adds any other, so the video is output stream 0 whatever its place
  // in the input.
  AVStream* out = avformat_new_stream(output_, nullptr);
  if (!out) throw std::bad_alloc();
  video_out_ = out->index;
  // Only a wish: the muxer may choose another time base when the header is written. That is why
  // the packets are rescaled to the stream's time base as it stands at the time of writing.
  out->time_base = in.time_base;
  out->avg_frame_rate = in.avg_frame_rate;
  out->r_frame_rate = in.r_frame_rate;
  out->disposition = in.disposition;
  av_dict_copy(&out->metadata, in.metadata, 0);
  // A null value deletes the key, so the tag copied from the input does not claim that the input's
  // encoder made this file.
  av_dict_set(&out->metadata, "encoder", nullptr, 0);
  video_time_base_ = in.time_base;
  // A zero numerator means the ratio is unknown; the container's value wins over the codec's where
  // both are given.
  video_aspect_ = in.sample_aspect_ratio.num ? in.sample_aspect_ratio : in.codecpar->sample_aspect_ratio;
  frame_rate_ = source_.frame_rate();
  copy_streams();
  copy_chapters();
  av_dict_copy(&output_->metadata, source_.container().metadata, 0);
  av_dict_set(&output_->metadata, "encoder", nullptr, 0);
}

// An unfinished file is closed and removed first, because avformat_free_context() frees the
// streams and chapters but does not close the file. The other calls accept pointers that are still
// null, as they are when start() never ran.
MediaWriter::~MediaWriter() {
  if (!finished_) discard();
  sws_freeContext(conversion_);
  av_frame_free(&converted_);
  av_frame_free(&planar_);
  av_packet_free(&packet_);
  avcodec_free_context(&encoder_);
  avcodec_parameters_free(&video_tags_);
  if (output_) avformat_free_context(output_);
}

void MediaWriter::fail_writing(int code) { throw IoError("cannot write " + path_ + ": " + media_error_text(code)); }

// Settles the pixel format, opens the encoder, fills the output stream's parameters from it and
// allocates the pictures that frame() reuses. It must run before the container header is written,
// since the header is made from those parameters.
void MediaWriter::open_video(const FrameShape& shape) {
  const AVCodecParameters& tags = *video_tags_;
  const AVPixelFormat planar = planar_pixel_format(planar_sampling(shape.layout));
  AVPixelFormat chosen = planar;
  const AVPixelFormat* accepted = encoder_->codec->pix_fmts;
  // An encoder without a list states no limits, so the frames' own format is kept. A list ends
  // with AV_PIX_FMT_NONE.
  if (accepted) {
    bool takes_planar = false;
    for (const AVPixelFormat* f = accepted; *f != AV_PIX_FMT_NONE; ++f) takes_planar |= *f == planar;
    if (!takes_planar) {
      int loss = 0;
      chosen = avcodec_find_best_pix_fmt_of_list(accepted, planar, 0, &loss);
      note_(encoding_.codec + " takes no " + pixel_format_name(planar) + ": the video is written as " +
            pixel_format_name(chosen));
    }
  }
  encoder_->width = shape.layout.width;
  encoder_->height = shape.layout.height;
  encoder_->pix_fmt = chosen;
  // The encoder counts in the input video's time base, so frame() can hand over timing.pts without
  // rescaling it.
  encoder_->time_base = video_time_base_;
  encoder_->framerate = frame_rate_;
  encoder_->sample_aspect_ratio = video_aspect_;
  // The frames' own range decides, not the input's tag: frames that are not full range are marked
  // AVCOL_RANGE_MPEG even if the input was tagged full. Only an input without a tag stays without
  // one.
  encoder_->color_range = shape.range == SampleRange::full              ? AVCOL_RANGE_JPEG
                          : tags.color_range == AVCOL_RANGE_UNSPECIFIED ? AVCOL_RANGE_UNSPECIFIED
                                                                        : AVCOL_RANGE_MPEG;
  if (encoder_->color_range == AVCOL_RANGE_JPEG && std::strcmp(output_->oformat->name, "avi") == 0) {
    note_(
        "the samples stay full range, but AVI keeps no colour range and players may read them as video "
        "range (.mkv keeps it)");
  }
  encoder_->color_primaries = tags.color_primaries;
  encoder_->color_trc = tags.color_trc;
  encoder_->colorspace = tags.color_space;
  encoder_->chroma_sample_location = tags.chroma_location;
  encoder_->field_order = tags.field_order;
  // An unknown field order counts as progressive here.
  const bool interlaced = tags.field_order != AV_FIELD_PROGRESSIVE && tags.field_order != AV_FIELD_UNKNOWN;
  // Such containers keep the codec's headers once in the file header instead of in the packets.
  // The flag has to be set before the encoder is opened to have an effect.
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  if (encoding_.codec == "ffv1") {
    // The archival settings: version 3 with a checksum in every slice, each frame on its own.
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
    av_dict_set(&options, "slices", "4", 0);
    encoder_->gop_size = 1;
  } else if (encoding_.codec == "libx264") {
    av_dict_set(&options, "crf", "18", 0);
    if (interlaced) encoder_->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
  }
  // Parsed into the same dictionary after the defaults, so the user's value replaces a default of
  // the same key: crf=23 takes the place of 18.
  if (!encoding_.options.empty() && av_dict_parse_string(&options, encoding_.options.c_str(), "=", ":", 0) < 0) {
    av_dict_free(&options);
    throw UsageError("--video-options takes key=value pairs separated by colons, not " + encoding_.options);
  }
  int result = avcodec_open2(encoder_, encoder_->codec, &options);
  if (result < 0) {
    av_dict_free(&options);
    throw UsageError("the " + encoding_.codec +
                     " encoder does not start with these settings: " + media_error_text(result));
  }
  // avcodec_open2() takes out the options it knew and leaves the rest, so any entry still here is
  // a key the encoder does not have. Without this check a misspelt option would be ignored
  // silently.
  if (const AVDictionaryEntry* unused = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    // Copied first, because freeing the dictionary frees the entry it points into.
    const std::string key = unused->key;
    av_dict_free(&options);
    throw UsageError("the " + encoding_.codec + " encoder has no option " + key);
  }
  av_dict_free(&options);

  AVStream* out = output_->streams[video_out_];
  if (avcodec_parameters_from_context(out->codecpar, encoder_) < 0) throw std::bad_alloc();
  out->sample_aspect_ratio = encoder_->sample_aspect_ratio;

  planar_->format = planar;
  planar_->width = shape.layout.width;
  planar_->height = shape.layout.height;
  if (av_frame_get_buffer(planar_, 0) < 0) throw std::bad_alloc();
  // The second picture and the converter exist only where the formats differ; frame() tests
  // converted_ to know whether to convert.
  if (chosen != planar) {
    converted_ = av_frame_alloc();
    if (!converted_) throw std::bad_alloc();
    converted_->format = chosen;
    converted_->width = shape.layout.width;
    converted_->height = shape.layout.height;
    if (av_frame_get_buffer(converted_, 0) < 0) throw std::bad_alloc();
    // Point sampling: chroma that must grow is repeated, not blended, and luma keeps its samples
    // where the depth stays.
    conversion_ =
        sws_getContext(shape.layout.width, shape.layout.height, planar, shape.layout.width, shape.layout.height, chosen,
                       SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!conversion_)
      throw UsageError("no conversion from " + pixel_format_name(planar) + " to " + pixel_format_name(chosen));
  }
}

// Sends each stream but the video one of three ways: copied where the container can hold it,
// encoded losslessly where it is sound the container cannot hold and an encoder is found, or left
// out with a note. An input index thus enters copied_ or encoded_, never both, and
// write_queued_packets() relies on these maps to route packets.
void MediaWriter::copy_streams() {
  const AVFormatContext& in = source_.container();
  const std::string container = output_->oformat->name;
  for (unsigned i = 0; i < in.nb_streams; ++i) {
    if (static_cast<int>(i) == source_.video_index()) continue;
    const AVStream& stream = *in.streams[i];
    const AVCodecParameters& parameters = *stream.codecpar;
    const std::string what = std::string(kind_name(parameters.codec_type)) + " stream " + std::to_string(i) + " (" +
                             avcodec_get_name(parameters.codec_id) + ")";
    const bool held = avformat_query_codec(output_->oformat, parameters.codec_id, FF_COMPLIANCE_NORMAL) != 0;
    if (!held && parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
      if (const AVCodec* lossless = SoundEncoder::choose(*output_->oformat, parameters)) {
        encoded_[static_cast<int>(i)] = std::make_unique<SoundEncoder>(stream, *lossless, *output_);
        note_(what + " is encoded as " + avcodec_get_name(lossless->id) + " (lossless): the " + container +
              " container cannot hold " + avcodec_get_name(parameters.codec_id));
        continue;
      }
    }
    // Data and unknown streams are left out whatever the container answered. Sound that found no
    // lossless encoder ends here too.
    if (parameters.codec_type == AVMEDIA_TYPE_DATA || parameters.codec_type == AVMEDIA_TYPE_UNKNOWN || !held) {
      note_(what + " is left out: the " + container + " container cannot hold it (.mkv holds every kind)");
      continue;
    }
    AVStream* out = avformat_new_stream(output_, nullptr);
    if (!out) throw std::bad_alloc();
    if (avcodec_parameters_copy(out->codecpar, &parameters) < 0) throw std::bad_alloc();
    // The input container's tag may mean nothing in another; the muxer chooses its own.
    out->codecpar->codec_tag = 0;
    out->time_base = stream.time_base;
    out->disposition = stream.disposition;
    out->avg_frame_rate = stream.avg_frame_rate;
    out->r_frame_rate = stream.r_frame_rate;
    out->sample_aspect_ratio = stream.sample_aspect_ratio;
    av_dict_copy(&out->metadata, stream.metadata, 0);
    // Output indexes can differ from input ones: with sound at 0 and video at 1, the video becomes
    // 0 and the copied sound 1.
    copied_[static_cast<int>(i)] = Copy{out->index, stream.time_base};
  }
}

// Moves the chapters to the output's time, where the kept range starts at 0. With an offset of 10
// s and a time base of 1/1000, a chapter from 4000 to 15000 becomes 0 to 5000, while one from 2000
// to 9000 would end at -1000 and is dropped.
void MediaWriter::copy_chapters() {
  const AVFormatContext& in = source_.container();
  const AVRational video_base = source_.video_stream().time_base;
  for (unsigned i = 0; i < in.nb_chapters; ++i) {
    const AVChapter& chapter = *in.chapters[i];
    const int64_t offset = av_rescale_q(source_.time_offset(), video_base, chapter.time_base);
    int64_t start = chapter.start - offset;
    int64_t end = chapter.end - offset;
    if (end <= 0) continue;
    if (start < 0) start = 0;
    // Allocated with the libraries' own functions because output_ owns the chapters and
    // avformat_free_context() frees them.
    auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!copy) throw std::bad_alloc();
    copy->id = chapter.id;
    copy->time_base = chapter.time_base;
    copy->start = start;
    copy->end = end;
    av_dict_copy(&copy->metadata, chapter.metadata, 0);
    auto* grown =
        static_cast<AVChapter**>(av_realloc_array(output_->chapters, output_->nb_chapters + 1, sizeof(AVChapter*)));
    // A failed reallocation leaves the old array intact and still owned by output_; only the new
    // chapter is not yet in it and must be freed here.
    if (!grown) {
      av_dict_free(&copy->metadata);
      av_free(copy);
      throw std::bad_alloc();
    }
    output_->chapters = grown;
    output_->chapters[output_->nb_chapters++] = copy;
  }
}

void MediaWriter::start(const std::string&, const FrameShape& shape) {
  shape_ = shape;
  open_video(shape);
  // The part file is first created here, after the encoder has opened, so refused settings leave
  // nothing on disk. Formats flagged AVFMT_NOFILE do their own output and need no file opened.
  if (!(output_->oformat->flags & AVFMT_NOFILE)) {
    const int result = avio_open(&output_->pb, part_path_.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) throw IoError("cannot create a file beside " + path_ + ": " + media_error_text(result));
  }
  const int result = avformat_write_header(output_, nullptr);
  if (result < 0) fail_writing(result);
  header_written_ = true;
}

// The muxer takes over the packet's data and leaves the packet blank, so the caller may refill it
// but still has to free the AVPacket itself. Packets may be held back inside the muxer to
// interleave the streams.
void MediaWriter::write_packet(AVPacket* packet) {
  const int result = av_interleaved_write_frame(output_, packet);
  if (result < 0) fail_writing(result);
}

// Empties the link's queue, which makes this function the owner of the packets. Each goes to its
// sound encoder or to its copied stream; a packet of a stream left out is just freed.
void MediaWriter::write_queued_packets() {
  std::vector<AVPacket*> packets = link_.take_packets();
  try {
    for (AVPacket*& packet : packets) {
      const auto encoded = encoded_.find(packet->stream_index);
      if (encoded != encoded_.end()) encoded->second->push(*packet, [this](AVPacket* made) { write_packet(made); });
      const auto copy = copied_.find(packet->stream_index);
      if (copy != copied_.end()) {
        av_packet_rescale_ts(packet, copy->second.time_base, output_->streams[copy->second.index]->time_base);
        packet->stream_index = copy->second.index;
        // The byte position in the input file means nothing in the output; -1 marks it as unknown.
        packet->pos = -1;
        write_packet(packet);
      }
      av_packet_free(&packet);
    }
  } catch (...) {
    // Freeing sets the pointer to null, so the packets already dealt with are skipped here and
    // only the rest are freed.
    for (AVPacket*& packet : packets) av_packet_free(&packet);
    throw;
  }
}

// Sends one picture, or null to end the stream, then takes every packet that is ready. Reading
// until EAGAIN leaves the encoder ready for the next picture; after null the loop runs until
// AVERROR_EOF, when all delayed packets are out.
void MediaWriter::encode(AVFrame* picture) {
  int result = avcodec_send_frame(encoder_, picture);
  if (result < 0) throw IoError("the " + encoding_.codec + " encoder failed: " + media_error_text(result));
  for (;;) {
    result = avcodec_receive_packet(encoder_, packet_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) throw IoError("the " + encoding_.codec + " encoder failed: " + media_error_text(result));
    av_packet_rescale_ts(packet_, encoder_->time_base, output_->streams[video_out_]->time_base);
    packet_->stream_index = video_out_;
    write_packet(packet_);
  }
}

void MediaWriter::frame(const std::string&, const uint8_t* data) {
  // Taken for every frame, also one that is not written, since timings and frames are matched by
  // order alone; skipping one would give all later frames the wrong time.
  const FrameTiming timing = link_.pop_timing();
  write_queued_packets();
  if (!timing.written) return;
  // The encoder may still hold a reference to the buffer of an earlier picture. This call then
  // moves to a fresh buffer, so that writing the new samples does not change a picture still
  // waiting to be encoded.
  if (av_frame_make_writable(planar_) < 0) throw std::bad_alloc();
  frame_to_picture(data, shape_.layout, *planar_);
  AVFrame* picture = planar_;
  if (converted_) {
    if (av_frame_make_writable(converted_) < 0) throw std::bad_alloc();
    sws_scale(conversion_, planar_->data, planar_->linesize, 0, shape_.layout.height, converted_->data,
              converted_->linesize);
    picture = converted_;
  }
  picture->pts = timing.pts;
  picture->interlaced_frame = timing.interlaced;
  picture->top_field_first = timing.top_field_first;
  picture->color_range = encoder_->color_range;
  // Leaves the choice of key or predicted picture to the encoder.
  picture->pict_type = AV_PICTURE_TYPE_NONE;
  encode(picture);
  ++frames_written_;
}

// Writes the last queued packets, drains the video and then the sound encoders, and only then the
// trailer, after which no packet may follow. The file is closed before it is given its name, so
// the name never shows a file still being written.
void MediaWriter::finish() {
  if (!header_written_) throw IoError("no frame was written to " + path_);
  write_queued_packets();
  encode(nullptr);
  for (auto& encoded : encoded_) encoded.second->flush([this](AVPacket* made) { write_packet(made); });
  int result = av_write_trailer(output_);
  if (result < 0) fail_writing(result);
  if (output_->pb) {
    // Closing writes out what is still buffered, so a full disk may show only here. It also sets
    // pb to null, which keeps discard() from closing it again.
    result = avio_closep(&output_->pb);
    if (result < 0) fail_writing(result);
  }
  if (creation_ == OutputCreation::new_file) {
    // Not over a file that appeared meanwhile: a link fails where the name is taken.
    if (link(part_path_.c_str(), path_.c_str()) != 0) {
      const int error = errno;
      throw IoError("cannot put the output under the name " + path_ + " (" + std::strerror(error) + "): it stays in " +
                    part_path_);
    }
    // The file now has two names; removing the part name leaves it under the output's name alone.
    unlink(part_path_.c_str());
  } else if (rename(part_path_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    throw IoError("cannot put the output under the name " + path_ + " (" + std::strerror(error) + "): it stays in " +
                  part_path_);
  }
  // Tells the destructor that there is nothing left to remove.
  finished_ = true;
}

// Can be called before start() too: no file is open then, and the failed unlink() is ignored.
void MediaWriter::discard() {
  if (output_ && output_->pb) avio_closep(&output_->pb);
  unlink(part_path_.c_str());
  finished_ = true;
}

}  // namespace tool
