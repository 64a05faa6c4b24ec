// The two thresholds of the replacement rule (filter/replacement_rule.h) in the forms its tests
// compare with, worked out once for a frame.
#pragma once

#include <cstdint>

// |a - b| > t as |a - b| >= t + 1 on unsigned 16-bit magnitudes: two 16-bit samples differ by at most
// 65535, and a threshold of at most 32767 needs a floor of at most 32768, so the whole test stays in
// 16-bit lanes. A negative threshold is exceeded by every difference: floor 0.
//
// A scalar loop has it cheaper as one unsigned comparison of the 32-bit difference d, d + t > 2t: for
// t >= 0, d + t wraps around below zero exactly where d < -t, and exceeds 2t exactly where d > t. A
// negative threshold becomes bias 65536 and span 0, a test that always holds.
struct exceed_test {
  uint32_t bias;
  uint32_t span;
};

struct replacement_floors {
  uint16_t spatial;
  uint16_t temporal;
  exceed_test spatial_test;
  exceed_test temporal_test;
};

inline uint16_t floor_above(int32_t threshold) { return static_cast<uint16_t>(threshold < 0 ? 0 : threshold + 1); }

inline exceed_test exceed_test_for(int32_t threshold) {
  if (threshold < 0) return {65536u, 0u};
  return {static_cast<uint32_t>(threshold), 2u * static_cast<uint32_t>(threshold)};
}

inline replacement_floors floors_for(int16_t th2d, int16_t th3d) {
  return {floor_above(th2d), floor_above(th3d), exceed_test_for(th2d), exceed_test_for(th3d)};
}
