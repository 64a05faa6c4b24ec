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

template <int BYTES>
void cap_plane(int32_t width, int64_t samples, uint32_t largest, const uint8_t* input, uint8_t* output,
               int32_t max_steps, const uint8_t* settled, int32_t settled_pitch) {
  for (int64_t i = 0; i < samples; ++i) {
    if (is_settled(settled, settled_pitch, width, i)) continue;
    const uint32_t stored = load_stream_sample<BYTES>(input, i);
    const uint32_t after = load_stream_sample<BYTES>(output, i);
    if (after == stored) continue;
    // The filter wrote at most `largest`, from the input as it saw it. Where the cap keeps the sample
    // at that value, it keeps it as stored, so that a cap of 0 gives the input back bit for bit.
    const int32_t seen = static_cast<int32_t>(std::min(stored, largest));
    const int32_t result = capped(seen, static_cast<int32_t>(after), max_steps);
    store_stream_sample<BYTES>(output, i, result == seen ? stored : static_cast<uint32_t>(result));
  }
}

}  // namespace

int32_t level_steps(int32_t levels, int32_t bit_depth) { return levels << (bit_depth - 8); }

void cap_luma_changes(const FrameLayout& layout, const uint8_t* input, uint8_t* output, int32_t max_steps,
                      const uint8_t* settled, int32_t settled_pitch) {
  const int64_t samples = int64_t{layout.width} * layout.height;
  const uint32_t largest = (uint32_t{1} << layout.colour->bit_depth) - 1;
  if (layout.bytes_per_sample == 1) {
    cap_plane<1>(layout.width, samples, largest, input, output, max_steps, settled, settled_pitch);
  } else {
    cap_plane<2>(layout.width, samples, largest, input, output, max_steps, settled, settled_pitch);
  }
}

void cap_raw_luma_changes(RawSize size, const uint8_t* input, uint8_t* output, int32_t max_steps,
                          const uint8_t* settled, int32_t settled_pitch) {
  const int64_t bytes = raw_frame_bytes(size);
  for (int64_t i = 0; i < bytes; i += RAW_PIXEL_BYTES) {
    if (is_settled(settled, settled_pitch, size.width, i / RAW_PIXEL_BYTES)) continue;
    // Between the input's y and the filter's, so within 16 bits.
    store_raw_value(output + i,
                    static_cast<int16_t>(capped(load_raw_value(input + i), load_raw_value(output + i), max_steps)));
  }
}

}  // namespace tool
