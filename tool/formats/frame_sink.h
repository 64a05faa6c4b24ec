// Where the runs put their frames: each filtered frame is written from the input frame as read and
// from its luma before and after the filter, two planes on the editor's y scale. The sink never sees
// the host's images, so any run that ends with the filter's luma can write through it. The plain
// sinks of every format implement it (tool/formats/plain_sink.h); the output settings wrap any of
// them (tool/output/output_stage.h).
#pragma once

#include <cstdint>
#include <vector>

#include "tool/formats/frame_source.h"
#include "tool/system/byte_streams.h"

namespace tool {

// One frame's luma: width x height samples in rows pitch elements apart, as the source gave it
// (before) and as the filter left it (after).
struct LumaPlanes {
  const int16_t* before = nullptr;
  const int16_t* after = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  // Where not null, nonzero for the samples the still-area stage set (tool/still/still_areas.h), at
  // the same places: a cap leaves them as the stage set them.
  const uint8_t* settled = nullptr;

  int16_t before_at(int32_t row, int32_t column) const { return before[int64_t{row} * pitch + column]; }
  int16_t after_at(int32_t row, int32_t column) const { return after[int64_t{row} * pitch + column]; }
};

// A frame as a sink makes it, ready to be written: the output frame, and what is written in its place
// where the output settings show something else. Its buffers serve frame after frame.
struct MadeFrame {
  std::vector<uint8_t> output;  // the input frame with the luma the filter replaced
  std::vector<uint8_t> shown;
  int64_t replaced = 0;  // samples whose y the filter changed
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Writes what precedes the first frame, if anything.
  virtual void write_header(OutputStream& out) = 0;
  // Makes the output frame for input, whose luma the filter took from luma.before to luma.after. It
  // changes nothing of the sink: a run may make several frames at once on several threads, each into
  // a MadeFrame of its own.
  virtual void make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const = 0;
  // Writes a frame that make_frame made, the frames in order and on one thread; returns made.replaced.
  virtual int64_t write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) = 0;

  // Both, for a run that makes each frame where it writes it.
  int64_t write_frame(const StreamFrame& input, const LumaPlanes& luma, OutputStream& out) {
    make_frame(input, luma, made_);
    return write_made_frame(input, made_, out);
  }

 private:
  MadeFrame made_;
};

}  // namespace tool
