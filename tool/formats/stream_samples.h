// One sample of a frame: of a plane, a byte, or two little-endian bytes above 8 bits (the sample width
// is a template parameter, since the passes over a frame run for every sample); of the editor's
// pixels, a little-endian signed 16-bit value.
#pragma once

#include <cstdint>
#include <type_traits>

#include "tool/formats/frame_layout.h"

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

// How a frame's luma samples are stored (tool/formats/frame_layout.h): a plane of bytes, a plane of
// two-byte samples, or the y of the editor's pixels, the first two of every six bytes. The passes
// that read or write luma take it as a template parameter and work alike on every kind of frame.
enum class LumaStorage { one_byte, two_bytes, editor_y };

// Luma sample `index` as stored: 0..65535 in a plane, -32768..32767 in the editor's pixels.
template <LumaStorage STORAGE>
int32_t load_luma(const uint8_t* frame, int64_t index) {
  if constexpr (STORAGE == LumaStorage::one_byte) {
    return static_cast<int32_t>(load_stream_sample<1>(frame, index));
  } else if constexpr (STORAGE == LumaStorage::two_bytes) {
    return static_cast<int32_t>(load_stream_sample<2>(frame, index));
  } else {
    return load_raw_value(frame + int64_t{EDITOR_PIXEL_BYTES} * index);
  }
}

// Stores the low bits of value that the sample holds (the 16 bits of y in the editor's pixels).
template <LumaStorage STORAGE>
void store_luma(uint8_t* frame, int64_t index, int32_t value) {
  if constexpr (STORAGE == LumaStorage::one_byte) {
    store_stream_sample<1>(frame, index, static_cast<uint32_t>(value));
  } else if constexpr (STORAGE == LumaStorage::two_bytes) {
    store_stream_sample<2>(frame, index, static_cast<uint32_t>(value) & 0xffff);
  } else {
    store_raw_value(frame + int64_t{EDITOR_PIXEL_BYTES} * index, static_cast<int16_t>(value));
  }
}

// Runs pass(std::integral_constant<LumaStorage, S>()) with the storage S of the layout's luma.
template <typename Pass>
void with_luma_storage(const FrameLayout& layout, Pass&& pass) {
  if (layout.kind == FrameKind::editor_pixels) {
    pass(std::integral_constant<LumaStorage, LumaStorage::editor_y>());
  } else if (layout.bytes_per_sample == 1) {
    pass(std::integral_constant<LumaStorage, LumaStorage::one_byte>());
  } else {
    pass(std::integral_constant<LumaStorage, LumaStorage::two_bytes>());
  }
}

}  // namespace tool
