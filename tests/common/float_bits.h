// Small helpers some tests share: float bit patterns, and comparisons that report the first
// differing index with both values.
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
      return ::testing::AssertionFailure()
             << "first difference at index " << i << ": expected " << hex(expected[i]) << ", got " << hex(actual[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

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
