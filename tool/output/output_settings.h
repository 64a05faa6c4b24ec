// What the tool writes of the filtered frames besides the plain output: the changes capped
// (--max-change; for auto see tool/output/output_stage.h), counted (--stats) or shown instead of the
// video (--show).
#pragma once

#include <cstdint>
#include <optional>

namespace tool {

enum class ShowMode {
  none,          // the filtered video
  changes,       // output minus input, amplified around mid grey
  mask,          // white where the filter replaced a sample, black elsewhere
  side_by_side,  // input and output next to each other
};

struct OutputSettings {
  // The largest move of a luma sample from its input value, in levels of 8-bit video (the editor's
  // units in raw mode); none for no cap.
  std::optional<int32_t> max_change;
  ShowMode show = ShowMode::none;
  bool stats = false;

  // False when the output is the plain filtered video and nothing is counted.
  bool any() const { return max_change || show != ShowMode::none || stats; }
};

}  // namespace tool
