// --stats: what the filter did to a clip's luma, for one line on standard error at the end.
//
// A sample counts as replaced where the filter changed its pixel's y (the plug-in's own decision);
// its change is the written sample minus the input's, in levels of 8-bit video (2^(B-8) steps of
// B-bit samples; the editor's units for the editor's pixels: FrameLayout::steps_per_level), after
// any --max-change cap. As for the cap, a stored sample above 2^B - 1 counts as 2^B - 1, the value
// the filter saw. Mean, largest and the histogram are over the replaced samples. The histogram's classes are 0-1 (below
// 2 levels), 2-3 (from 2 to below 4), 4-7, 8-15 and 16+: a dot is a few levels, so the classes from 8 up show
// corrections many times larger than a dot.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tool/formats/frame_layout.h"

namespace tool {

class ChangeStats {
 public:
  static constexpr int CLASSES = 5;

  explicit ChangeStats(int32_t steps_per_level) : steps_per_level_(steps_per_level) {}

  // One frame of `samples` luma samples, `replaced` of them replaced by the filter.
  void add_frame(int64_t samples, int64_t replaced);
  // A replaced sample whose written value moved `steps` (> 0) from its input. Replaced samples that
  // did not move fall in the first class without a call: a new y that maps back to the input's own
  // sample (up to 12 bits several y share one sample), one beyond the sample range clamped back to
  // it, or a cap of 0.
  void add_change(uint32_t steps);

  // "stats: F frames, R of S luma samples replaced (P%); change in levels: mean M, largest L;
  // 0-1: a, 2-3: b, 4-7: c, 8-15: d, 16+: e", the figures in hundredths rounded half up.
  std::string line() const;

 private:
  int32_t steps_per_level_;
  int64_t frames_ = 0;
  int64_t samples_ = 0;
  int64_t replaced_ = 0;
  int64_t moved_ = 0;
  int64_t total_steps_ = 0;
  uint32_t largest_steps_ = 0;
  std::array<int64_t, CLASSES> moved_by_class_{};
};

// Adds a frame of layout: the luma of the input and of the output as written.
void count_luma_changes(const FrameLayout& layout, const uint8_t* input, const uint8_t* output, int64_t replaced,
                        ChangeStats& stats);

}  // namespace tool
