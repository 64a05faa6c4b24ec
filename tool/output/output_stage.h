// The codec the tool runs: frames are read and converted by a Y4mCodec or RawCodec, and each
// filtered frame is written as the output settings ask: plain, with its changes capped
// (--max-change), counted (--stats) and shown instead of the video (--show, YUV4MPEG2 only).
//
// Everything per frame happens in write_frame, from the input frame and the plug-in's result, so a
// pipeline that reads on one thread and writes on another gets it too: the writing side shares no
// mutable state with the reading side (the source's header and the sample tables are fixed once
// the stream header has been read). With no setting the source writes, so the output is the plain
// one by construction.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "tool/formats/frame_codec.h"
#include "tool/formats/raw_io.h"
#include "tool/formats/y4m_stream.h"
#include "tool/output/change_stats.h"
#include "tool/output/output_settings.h"

namespace tool {

class OutputStage : public FrameCodec {
 public:
  OutputStage(std::unique_ptr<Y4mCodec> source, const OutputSettings& settings);
  // Raw frames cannot be shown (settings.show must be none): the cap and the counts are in the
  // editor's units.
  OutputStage(std::unique_ptr<RawCodec> source, const OutputSettings& settings);

  int32_t width() const override { return source_->width(); }
  int32_t height() const override { return source_->height(); }
  void write_header(OutputStream& out) override;
  bool read_frame(StreamFrame& frame) override { return source_->read_frame(frame); }
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override {
    source_->to_yc(frame, image, pitch);
  }
  int64_t write_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out) override;

  // The frames written so far, for --stats; read it once the run is over.
  const ChangeStats& stats() const { return stats_; }

 private:
  int64_t write_y4m_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out);
  int64_t write_raw_frame(const StreamFrame& input, const PIXEL_YC* result, int32_t pitch, OutputStream& out);

  std::unique_ptr<FrameCodec> source_;
  OutputSettings settings_;
  const StreamHeader* header_ = nullptr;  // YUV4MPEG2 input; raw otherwise
  std::optional<SampleTables> tables_;
  std::optional<int32_t> max_steps_;
  ChangeStats stats_;
  std::vector<uint8_t> output_;
  std::vector<uint8_t> shown_;
};

}  // namespace tool
