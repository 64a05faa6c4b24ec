// The skip decision of the 3DNow! tests must be right on every model, or a broken check would pass a
// whole model by skipping everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
