#include "tool/output/change_cap.h"

#include <algorithm>

#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

int32_t capped(int32_t input, int32_t filtered, int32_t max_steps) {
  return input + std::clamp(filtered - input, -max_steps, max_steps);
}

template <int BYTES>
void cap_plane(int64_t samples, const uint8_t* input, uint8_t* output, int32_t max_steps) {
  for (int64_t i = 0; i < samples; ++i) {
    const int32_t before = static_cast<int32_t>(load_stream_sample<BYTES>(input, i));
    const int32_t after = static_cast<int32_t>(load_stream_sample<BYTES>(output, i));
    if (after != before) store_stream_sample<BYTES>(output, i, static_cast<uint32_t>(capped(before, after, max_steps)));
  }
}

}  // namespace

int32_t level_steps(int32_t levels, int32_t bit_depth) { return levels << (bit_depth - 8); }

void cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps) {
  const int64_t samples = int64_t{layout.width} * layout.height;
  if (layout.bytes_per_sample == 1) {
    cap_plane<1>(samples, input, output, max_steps);
  } else {
    cap_plane<2>(samples, input, output, max_steps);
  }
}

void cap_raw_luma_changes(RawSize size, const uint8_t* input, uint8_t* output, int32_t max_steps) {
  const int64_t bytes = raw_frame_bytes(size);
  for (int64_t i = 0; i < bytes; i += RAW_PIXEL_BYTES) {
    // Between the input's y and the filter's, so within 16 bits.
    store_raw_value(output + i,
                    static_cast<int16_t>(capped(load_raw_value(input + i), load_raw_value(output + i), max_steps)));
  }
}

}  // namespace tool
