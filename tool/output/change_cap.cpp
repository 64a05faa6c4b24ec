#include "tool/output/change_cap.h"

#include <algorithm>

#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

int32_t capped(int32_t input, int32_t filtered, int32_t max_steps) {
  return input + std::clamp(filtered - input, -max_steps, max_steps);
}

bool is_settled(const uint8_t* settled, int32_t settled_pitch, int32_t width, int64_t i) {
  return settled != nullptr && settled[i / width * settled_pitch + i % width] != 0;
}

template <LumaStorage STORAGE>
void cap_plane(int32_t width, int64_t samples, int32_t highest, const uint8_t* input, uint8_t* output,
               int32_t max_steps, const uint8_t* settled, int32_t settled_pitch) {
  for (int64_t i = 0; i < samples; ++i) {
    if (is_settled(settled, settled_pitch, width, i)) continue;
    const int32_t stored = load_luma<STORAGE>(input, i);
    const int32_t after = load_luma<STORAGE>(output, i);
    if (after == stored) continue;
    // The filter wrote at most `highest`, from the input as it saw it. Where the cap keeps the sample
    // at that value, it keeps it as stored, so that a cap of 0 gives the input back bit for bit.
    const int32_t seen = std::min(stored, highest);
    const int32_t result = capped(seen, after, max_steps);
    store_luma<STORAGE>(output, i, result == seen ? stored : result);
  }
}

}  // namespace

int32_t level_steps(int32_t levels, int32_t bit_depth) { return levels << (bit_depth - 8); }

std::optional<int32_t> cap_steps(const FrameLayout& layout, int32_t levels) {
  const int32_t whole_range = (layout.highest_luma - layout.lowest_luma) / layout.steps_per_level;
  if (levels >= whole_range) return std::nullopt;
  return levels * layout.steps_per_level;
}

void cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps,
                      const uint8_t* settled, int32_t settled_pitch) {
  const int64_t samples = int64_t{layout.width} * layout.height;
  with_luma_storage(layout, [&](auto storage) {
    cap_plane<storage()>(layout.width, samples, layout.highest_luma, input, output, max_steps, settled, settled_pitch);
  });
}

}  // namespace tool
