#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/kernels.h"

namespace {

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(DwtForwardFpu, ImpulseGivesTheFilterTaps) {
  std::vector<float> x(480, 0.0f), out(480, -1.0f);
  x[0] = 1.0f;
  dwt_forward_fpu(x.data(), 480, out.data());
  EXPECT_EQ(bits_of(out[0]), 0x3ef746eau);
  EXPECT_EQ(bits_of(out[239]), 0x3e6585f8u);
  EXPECT_EQ(bits_of(out[240]), 0xbe0483eeu);
  EXPECT_EQ(bits_of(out[479]), 0x3f5625efu);
}

}  // namespace
