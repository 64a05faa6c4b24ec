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

int16_t load_int16(const uint8_t* p) { return static_cast<int16_t>(uint16_t{p[0]} | uint16_t(p[1] << 8)); }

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
    const uint16_t y = static_cast<uint16_t>(capped(load_int16(input + i), load_int16(output + i), max_steps));
    output[i] = static_cast<uint8_t>(y & 0xff);
    output[i + 1] = static_cast<uint8_t>(y >> 8);
  }
}

}  // namespace tool
