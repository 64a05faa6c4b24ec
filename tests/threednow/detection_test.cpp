// The skip decision of the 3DNow! tests must be right on every model, or a broken check would pass a
// whole model by skipping everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "filter/kernels.h"
#include "tests/threednow/has_3dnow.h"

namespace {

TEST(Has3DNow, MatchesTheProcessorModel) {
  const char* label = std::getenv("VELTRANE_TEST_CPU");
  const std::string model = label ? label : "";
  if (model == "athlon" || model == "athlon-nosse" || model == "pentium2-3dnow") {
    EXPECT_TRUE(test::has_3dnow()) << model;
  } else if (model == "pentium2" || model == "pentium3") {
    EXPECT_FALSE(test::has_3dnow()) << model;
  } else {
    GTEST_SKIP() << "no known processor model (VELTRANE_TEST_CPU=" << model << ")";
  }
}

// column_filter reaches the kernels only through the table; checking the entries needs no 3DNow!.
TEST(KernelTable3DNow, UsesThe3DNowTransformsAndTheScalarRest) {
  EXPECT_EQ(kernel_table.dwt_forward[VARIANT_3DNOW], &dwt_forward_3dnow);
  EXPECT_EQ(kernel_table.dwt_inverse[VARIANT_3DNOW], &dwt_inverse_3dnow);
  EXPECT_EQ(kernel_table.dwt_odd_low[VARIANT_3DNOW], &dwt_odd_low_fpu);
  EXPECT_EQ(kernel_table.dwt_low_rebuild[VARIANT_3DNOW], &dwt_low_rebuild_fpu);
  EXPECT_EQ(kernel_table.suppress_detail[VARIANT_3DNOW], &suppress_detail_fpu);
}

}  // namespace
