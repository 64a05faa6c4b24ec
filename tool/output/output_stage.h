// The sink the tool writes through: the plain sink of the output's format wrapped in the output
// settings, so that each filtered frame is written plain, with its changes capped (--max-change),
// counted (--stats) and shown instead of the video (--show, for planar frames). All of it works from
// the frame layout (tool/formats/frame_layout.h), whatever the format.
//
// Everything per frame happens from the input frame and its luma before and after the filter, so a run
// that reads on one thread and writes on another gets it too: the writing side shares no mutable state
// with the reading side. The cap and the shown frames are made with the frame (make_frame, on any
// thread); the counts, which add up over the stream, are taken as it is written. With no setting the
// plain sink makes and writes, so the output is the plain one by construction.
#pragma once

#include <memory>
#include <optional>

#include "tool/formats/frame_layout.h"
#include "tool/formats/frame_sink.h"
#include "tool/formats/plain_sink.h"
#include "tool/measure/region_caps.h"
#include "tool/output/change_stats.h"
#include "tool/output/output_settings.h"

namespace tool {

class OutputStage : public FrameSink {
 public:
  // Frames can be shown (settings.show) where the plain sink's frames are planar. auto_caps:
  // --max-change auto's caps of each frame, block by block, in the output's steps, in place of
  // settings.max_change; found by each frame's number.
  OutputStage(std::unique_ptr<PlainSink> plain, const OutputSettings& settings,
              std::shared_ptr<CapsByFrame> auto_caps = nullptr);

  void write_header(OutputStream& out) override;
  void make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const override;
  int64_t write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) override;

  // The frames written so far, for --stats; read it once the run is over.
  const ChangeStats& stats() const { return stats_; }

 private:
  std::unique_ptr<PlainSink> plain_;
  const FrameLayout& layout_;
  OutputSettings settings_;
  std::shared_ptr<CapsByFrame> auto_caps_;
  std::optional<int32_t> max_steps_;
  ChangeStats stats_;
};

}  // namespace tool
