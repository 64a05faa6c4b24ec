// Small helpers the kernel tests share: float bit patterns, guarded buffers and comparisons that
// report the first differing index with both values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test {

inline uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float from_bits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

inline std::string hex(float f) {
  std::ostringstream s;
  s << std::hex << "0x" << bits_of(f) << " (" << f << ")";
  return s.str();
}

// Bit-for-bit equality of two float arrays; on failure names the first differing index.
inline ::testing::AssertionResult same_bits(const float* expected, const float* actual, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (bits_of(expected[i]) != bits_of(actual[i])) {
      return ::testing::AssertionFailure() << "first difference at index " << i << ": expected "
                                           << hex(expected[i]) << ", got " << hex(actual[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// A float array with guard values on both sides, 16-byte aligned at element 0, so a kernel that reads
// or writes outside its stated elements is caught.
class GuardedFloats {
 public:
  static constexpr size_t GUARD = 16;
  static constexpr uint32_t GUARD_BITS = 0x7fc0dead;  // a quiet NaN no kernel computes

  explicit GuardedFloats(size_t n, float fill = 0.0f) : n_(n), storage_(n + 2 * GUARD + 4) {
    uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data() + GUARD);
    offset_ = GUARD + ((16 - base % 16) % 16) / sizeof(float);
    for (auto& f : storage_) f = from_bits(GUARD_BITS);
    for (size_t i = 0; i < n_; ++i) data()[i] = fill;
  }
  float* data() { return storage_.data() + offset_; }
  const float* data() const { return storage_.data() + offset_; }
  float& operator[](size_t i) { return data()[i]; }
  size_t size() const { return n_; }

  // True when every guard value is still in place.
  ::testing::AssertionResult guards_intact() const {
    for (size_t i = 0; i < storage_.size(); ++i) {
      const bool inside = i >= offset_ && i < offset_ + n_;
      if (!inside && bits_of(storage_[i]) != GUARD_BITS) {
        return ::testing::AssertionFailure()
               << "guard overwritten at element " << static_cast<long>(i) - static_cast<long>(offset_);
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  size_t n_;
  size_t offset_ = 0;
  std::vector<float> storage_;
};

// Reproducible pseudo-random floats in [lo, hi), the same sequence in every build.
inline std::vector<float> random_floats(size_t n, uint32_t seed, float lo, float hi) {
  std::mt19937 engine(seed);
  std::vector<float> v(n);
  for (auto& f : v) {
    const double unit = static_cast<double>(engine()) / 4294967296.0;
    f = static_cast<float>(lo + (hi - lo) * unit);
  }
  return v;
}

}  // namespace test
