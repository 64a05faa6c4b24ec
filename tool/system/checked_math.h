// Size arithmetic in 64 bits that refuses to overflow instead of wrapping.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace tool {

inline int64_t checked_mul(int64_t a, int64_t b) {
  int64_t product;
  if (__builtin_mul_overflow(a, b, &product)) throw std::overflow_error("size arithmetic overflows");
  return product;
}

inline int64_t checked_add(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw std::overflow_error("size arithmetic overflows");
  return sum;
}

// ceil(value / 2^shift) for value >= 0: the size of a subsampled plane.
inline int64_t checked_shift_up(int64_t value, int32_t shift) {
  return checked_add(value, (int64_t{1} << shift) - 1) >> shift;
}

}  // namespace tool
