// --max-change auto and --measure: the dots of a clip measured on its first frames (tool/measure),
// and the cap chosen from them.
//
// A regular file is measured by a first pass of its own (measure_frames on a second reader) and
// then filtered from its start. A pipe cannot be read twice: LookAheadSource reads the first frames
// ahead, measures them and holds them in memory, then gives them to the run as if read just then,
// and after them passes the stream on frame by frame. Both see the same frames, so they choose the
// same cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "tool/formats/frame_source.h"
#include "tool/measure/dot_meter.h"

namespace tool {

// Frames looked at by default: enough groups of four for a steady figure, few enough to hold in
// memory (720x480 4:2:0 at 8 bits: 52 MB).
constexpr int32_t DEFAULT_MEASURED_FRAMES = 100;

// Reads up to `frames` frames of source and measures their luma.
DotMeasurement measure_frames(FrameSource& source, int32_t frames);

class LookAheadSource : public FrameSource {
 public:
  // Reads up to `window` frames of source at once and measures them.
  LookAheadSource(FrameSource& source, int32_t window);

  const DotMeasurement& measurement() const { return measurement_; }

  const FrameLayout& layout() const override { return source_.layout(); }
  bool read_frame(StreamFrame& frame) override;
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override {
    source_.to_yc(frame, image, pitch);
  }
  void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const override {
    source_.to_luma(frame, luma, pitch);
  }

 private:
  FrameSource& source_;
  std::deque<StreamFrame> held_;
  DotMeasurement measurement_;
};

// The cap for the run, in the cap's own units: levels, or units of the editor's scale for raw
// frames (4096 of them from black to white, against 219 levels).
int32_t chosen_cap(const DotMeasurement& m, bool raw);

// "dots 1.34 levels, cap 2" for the summary and --stats; "no measurable dots, clip left as it came"
// where the cap is 0.
std::string auto_cap_note(const DotMeasurement& m, int32_t cap);

// What --measure prints: the amplitude, the still area used, the suggested cap, on one line.
std::string measurement_text(const DotMeasurement& m, bool raw);

}  // namespace tool
