// One sample of a stream: of a YUV4MPEG2 plane, a byte, or two little-endian bytes above 8 bits (the
// sample width is a template parameter, since the passes over a frame run for every sample); of a raw
// frame, a little-endian signed 16-bit value.
#pragma once

#include <cstdint>

namespace tool {

template <int BYTES>
uint32_t load_stream_sample(const uint8_t* plane, int64_t index) {
  if constexpr (BYTES == 1) {
    return plane[index];
  } else {
    const uint8_t* p = plane + 2 * index;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
  }
}

template <int BYTES>
void store_stream_sample(uint8_t* plane, int64_t index, uint32_t value) {
  if constexpr (BYTES == 1) {
    plane[index] = static_cast<uint8_t>(value);
  } else {
    uint8_t* p = plane + 2 * index;
    p[0] = static_cast<uint8_t>(value & 0xff);
    p[1] = static_cast<uint8_t>(value >> 8);
  }
}

inline int16_t load_raw_value(const uint8_t* p) { return static_cast<int16_t>(uint16_t{p[0]} | uint16_t(p[1] << 8)); }

inline void store_raw_value(uint8_t* p, int16_t value) {
  const uint16_t bits = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(bits & 0xff);
  p[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace tool
