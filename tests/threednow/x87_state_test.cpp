// The 3DNow! kernels share their registers with the x87 unit; they must hand it back empty, or the
// scalar kernels and the x87 conversions that follow them overflow the register stack and compute
// the indefinite NaN instead of their result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/threednow/has_3dnow.h"

namespace {

// The tag word of the x87 environment: two bits per register, 11 for empty.
uint16_t x87_tag_word() {
  uint8_t environment[28];  // the 32-bit protected-mode layout; the tag word is at byte 8
  // fnstenv masks every x87 exception afterwards; fldenv puts the saved control word back.
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment) : : "memory");
  uint16_t tags;
  std::memcpy(&tags, environment + 8, sizeof tags);
  return tags;
}

struct X87Result {
  float sum;
  uint16_t status;
};

// Loads eight values, which needs all eight registers of the stack, adds them and stores the sum.
// Returns the status word too: invalid operation (bit 0) and stack fault (bit 6) tell an overflow.
X87Result sum_of_eight_on_the_x87_stack() {
  static const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  X87Result result;
  __asm__ volatile(
      "fnclex\n\t"
      "flds 0(%[v])\n\tflds 4(%[v])\n\tflds 8(%[v])\n\tflds 12(%[v])\n\t"
      "flds 16(%[v])\n\tflds 20(%[v])\n\tflds 24(%[v])\n\tflds 28(%[v])\n\t"
      "faddp\n\tfaddp\n\tfaddp\n\tfaddp\n\tfaddp\n\tfaddp\n\tfaddp\n\t"
      "fstps %[sum]\n\t"
      "fnstsw %[status]"
      : [sum] "=m"(result.sum), [status] "=m"(result.status)
      : [v] "r"(values), "m"(values)
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
  return result;
}

void run_forward() {
  std::vector<float> x = test::random_floats(COLUMN_LEN, 5, 0.0f, 4096.0f), out(COLUMN_LEN);
  dwt_forward_3dnow(x.data(), COLUMN_LEN, out.data());
}

void run_inverse() {
  std::vector<float> bands = test::random_floats(COLUMN_LEN, 6, -100.0f, 100.0f), out(COLUMN_LEN);
  dwt_inverse_3dnow(bands.data(), bands.data() + HALF_LEN, HALF_LEN, out.data());
}

struct KernelCase {
  const char* name;
  void (*run)();
};

const KernelCase KERNELS[] = {{"dwt_forward_3dnow", run_forward}, {"dwt_inverse_3dnow", run_inverse}};

using X87After3DNow = test::ThreeDNowTest;

TEST_F(X87After3DNow, RegisterStackIsEmptyAndUsable) {
  for (const auto& kernel : KERNELS) {
    SCOPED_TRACE(kernel.name);
    kernel.run();
    EXPECT_EQ(x87_tag_word(), 0xffff) << "x87 registers left tagged in use";
    const X87Result r = sum_of_eight_on_the_x87_stack();
    EXPECT_EQ(r.sum, 36.0f);
    EXPECT_EQ(r.status & 0x41, 0) << "x87 stack fault, status word 0x" << std::hex << r.status;
  }
}

}  // namespace
