#include "tool/output/change_cap.h"

#include <algorithm>

#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

int32_t capped(int32_t input, int32_t filtered, int32_t max_steps) {
  return input + std::clamp(filtered - input, -max_steps, max_steps);
}

// Caps one row of samples from `input` to `output`, where steps_of(x) gives the cap of column x;
// returns the samples written otherwise than stored.
template <int BYTES, typename Steps>
int64_t cap_row(int64_t first, int32_t width, uint32_t largest, const uint8_t* input, uint8_t* output,
                const Steps& steps_of) {
  int64_t moved = 0;
  for (int32_t x = 0; x < width; ++x) {
    const int64_t i = first + x;
    const uint32_t stored = load_stream_sample<BYTES>(input, i);
    const uint32_t after = load_stream_sample<BYTES>(output, i);
    if (after == stored) continue;
    // The filter wrote at most `largest`, from the input as it saw it. Where the cap keeps the sample
    // at that value, it keeps it as stored, so that a cap of 0 gives the input back bit for bit.
    const int32_t seen = static_cast<int32_t>(std::min(stored, largest));
    const int32_t result = capped(seen, static_cast<int32_t>(after), steps_of(x));
    store_stream_sample<BYTES>(output, i, result == seen ? stored : static_cast<uint32_t>(result));
    moved += result == seen ? 0 : 1;
  }
  return moved;
}

template <typename StepsAt>
int64_t cap_plane(const FrameLayout& layout, const uint8_t* input, uint8_t* output, const StepsAt& steps_at) {
  const uint32_t largest = (uint32_t{1} << layout.colour->bit_depth) - 1;
  int64_t moved = 0;
  for (int32_t y = 0; y < layout.height; ++y) {
    const int64_t first = int64_t{y} * layout.width;
    auto steps_of = [&](int32_t x) { return steps_at(x, y); };
    moved += layout.bytes_per_sample == 1 ? cap_row<1>(first, layout.width, largest, input, output, steps_of)
                                          : cap_row<2>(first, layout.width, largest, input, output, steps_of);
  }
  return moved;
}

template <typename StepsAt>
int64_t cap_raw_plane(RawSize size, const uint8_t* input, uint8_t* output, const StepsAt& steps_at) {
  int64_t moved = 0;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      const int64_t i = (int64_t{y} * size.width + x) * RAW_PIXEL_BYTES;
      // Between the input's y and the filter's, so within 16 bits.
      const int32_t stored = load_raw_value(input + i);
      const int32_t result = capped(stored, load_raw_value(output + i), steps_at(x, y));
      store_raw_value(output + i, static_cast<int16_t>(result));
      moved += result == stored ? 0 : 1;
    }
  }
  return moved;
}

}  // namespace

int32_t level_steps(int32_t levels, int32_t bit_depth) { return levels << (bit_depth - 8); }

int64_t cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps) {
  return cap_plane(layout, input, output, [max_steps](int32_t, int32_t) { return max_steps; });
}

int64_t cap_raw_luma_changes(RawSize size, const uint8_t* input, uint8_t* output, int32_t max_steps) {
  return cap_raw_plane(size, input, output, [max_steps](int32_t, int32_t) { return max_steps; });
}

int64_t cap_luma_changes_by_block(const FrameLayout& layout, const uint8_t* input, uint8_t* output,
                                  const CapMap& caps) {
  return cap_plane(layout, input, output, [&caps](int32_t x, int32_t y) { return caps.steps_at(x, y); });
}

int64_t cap_raw_luma_changes_by_block(RawSize size, const uint8_t* input, uint8_t* output, const CapMap& caps) {
  return cap_raw_plane(size, input, output, [&caps](int32_t x, int32_t y) { return caps.steps_at(x, y); });
}

}  // namespace tool
