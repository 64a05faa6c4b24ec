#include "tool/output/change_cap.h"

#include <algorithm>

#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

int32_t capped(int32_t input, int32_t filtered, int32_t max_steps) {
  return input + std::clamp(filtered - input, -max_steps, max_steps);
}

// Caps the luma of output against input, each sample at steps_at(x, y); returns the samples written
// otherwise than stored, the settled ones among them.
template <LumaStorage STORAGE, typename StepsAt>
int64_t cap_plane(const FrameLayout& layout, const uint8_t* input, uint8_t* output, const StepsAt& steps_at,
                  const uint8_t* settled, int32_t settled_pitch) {
  int64_t moved = 0;
  for (int32_t y = 0; y < layout.height; ++y) {
    const int64_t first = int64_t{y} * layout.width;
    const uint8_t* settled_row = settled == nullptr ? nullptr : settled + int64_t{y} * settled_pitch;
    for (int32_t x = 0; x < layout.width; ++x) {
      const int64_t i = first + x;
      const int32_t stored = load_luma<STORAGE>(input, i);
      const int32_t after = load_luma<STORAGE>(output, i);
      if (after == stored) continue;
      if (settled_row != nullptr && settled_row[x] != 0) {
        ++moved;
        continue;
      }
      // The filter wrote at most `highest_luma`, from the input as it saw it. Where the cap keeps the
      // sample at that value, it keeps it as stored, so that a cap of 0 gives the input back bit for bit.
      const int32_t seen = std::min(stored, layout.highest_luma);
      const int32_t result = capped(seen, after, steps_at(x, y));
      store_luma<STORAGE>(output, i, result == seen ? stored : result);
      moved += result == seen ? 0 : 1;
    }
  }
  return moved;
}

template <typename StepsAt>
int64_t cap_frame(const FrameLayout& layout, const uint8_t* input, uint8_t* output, const StepsAt& steps_at,
                  const uint8_t* settled, int32_t settled_pitch) {
  int64_t moved = 0;
  with_luma_storage(layout, [&](auto storage) {
    moved = cap_plane<storage()>(layout, input, output, steps_at, settled, settled_pitch);
  });
  return moved;
}

}  // namespace

int32_t level_steps(int32_t levels, int32_t bit_depth) { return levels << (bit_depth - 8); }

std::optional<int32_t> cap_steps(const FrameLayout& layout, int32_t levels) {
  const int32_t whole_range = (layout.highest_luma - layout.lowest_luma) / layout.steps_per_level;
  if (levels >= whole_range) return std::nullopt;
  return levels * layout.steps_per_level;
}

int64_t cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps,
                         const uint8_t* settled, int32_t settled_pitch) {
  return cap_frame(
      layout, input, output, [max_steps](int32_t, int32_t) { return max_steps; }, settled, settled_pitch);
}

int64_t cap_luma_changes_by_block(const FrameLayout& layout, const uint8_t* input, uint8_t* output, const CapMap& caps,
                                  const uint8_t* settled, int32_t settled_pitch) {
  return cap_frame(
      layout, input, output, [&caps](int32_t x, int32_t y) { return caps.steps_at(x, y); }, settled, settled_pitch);
}

}  // namespace tool
