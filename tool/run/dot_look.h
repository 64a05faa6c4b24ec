// --max-change auto and --measure: the dots of a clip measured as it goes (tool/measure), and the
// caps chosen from them block by block (tool/measure/region_caps.h).
//
// AutoCapSource gives the run its frames and, before it gives frame n, has the meter see every frame
// up to n + window / 2, so that the caps of frame n come from the frames on both sides of it. A
// regular file is read ahead by a second reading of its own, and nothing but the meter's planes is
// kept; a pipe cannot be read twice, so the frames read ahead wait in memory, at most window / 2 + 1
// of them, whose room is taken before the first is read. A problem in a frame read ahead (a truncated
// one, say) ends the measuring there; the frames before it still go to the run, and the run meets the
// problem where it is. A stop request ends the reading ahead at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tool/formats/frame_source.h"
#include "tool/measure/dot_meter.h"
#include "tool/measure/region_caps.h"
#include "tool/run/progress.h"

namespace tool {

// Frames in the window by default: about three seconds, enough for a steady figure in every block,
// and few enough to hold half of them in memory (720x480 4:2:0 at 8 bits: 26 MB).
constexpr int32_t DEFAULT_MEASURED_FRAMES = 100;

// --measure: reads up to `frames` frames of source and measures their luma, showing progress as it
// goes; a stop request ends it with Interrupted.
DotMeasurement measure_frames(FrameSource& source, int32_t frames, Progress& progress);

class AutoCapSource : public FrameSource {
 public:
  // lead: a second reading of the same stream, or null for a pipe, whose frames read ahead are held.
  // Throws IoError naming the window where the room for those frames cannot be had.
  AutoCapSource(FrameSource& source, std::unique_ptr<FrameSource> lead, int32_t window, CapScale scale,
                std::shared_ptr<CapsByFrame> caps, Progress& progress);

  // The clip as measured so far, and what the caps of the frames given did.
  DotMeasurement measurement() const { return meter_.result(); }
  std::string note() const;

  const FrameLayout& layout() const override { return source_.layout(); }
  bool read_frame(StreamFrame& frame) override;
  void to_yc(const StreamFrame& frame, PIXEL_YC* image, int32_t pitch) const override {
    source_.to_yc(frame, image, pitch);
  }
  void to_luma(const StreamFrame& frame, int16_t* luma, int32_t pitch) const override {
    source_.to_luma(frame, luma, pitch);
  }

 private:
  void lead_through(int64_t frame);
  bool lead_one();

  FrameSource& source_;
  std::unique_ptr<FrameSource> lead_;
  int32_t half_window_;
  std::shared_ptr<CapsByFrame> caps_;
  Progress& progress_;
  DotMeter meter_;
  RegionCaps regions_;
  std::vector<int16_t> luma_;
  std::deque<int64_t> scenes_;  // of the frames measured and not yet given, oldest first
  std::deque<StreamFrame> held_;
  std::vector<StreamFrame> spare_;
  StreamFrame lead_frame_;
  int64_t measured_ = 0;  // frames the meter has seen
  int64_t given_ = 0;     // frames given to the run
  bool lead_ended_ = false;
  std::exception_ptr lead_problem_;  // a pipe's, met where the run reaches it
  // What the caps did, over the frames given: blocks with a cap, blocks in all, the largest cap.
  int64_t capped_blocks_ = 0;
  int64_t blocks_ = 0;
  int32_t largest_cap_hundredths_ = 0;
};

// The cap --measure suggests, in the cap's own units: levels, or units of the editor's scale for raw
// frames (4096 of them from black to white, against 219 levels), rounded.
int32_t chosen_cap(const DotMeasurement& m, bool raw);

// What --measure prints: the amplitude, the still area used, the suggested cap, on one line; or why
// nothing could be measured.
std::string measurement_text(const DotMeasurement& m, bool raw);

}  // namespace tool
