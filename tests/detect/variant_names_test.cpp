/*
 * Checks that variant_name and variant_from_name undo each other for the three named variants,
 * that parsing ignores letter case but otherwise wants the exact name, and that anything else
 * yields -1 or "unknown".
 */
#include <gtest/gtest.h>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"

namespace {

TEST(VariantNames, EveryVariantHasItsName) {
  struct Named {
    int32_t variant;
    const char* name;
  };
  for (const Named& n : {Named{VARIANT_FPU, "fpu"}, Named{VARIANT_SSE, "sse"}, Named{VARIANT_3DNOW, "3dnow"}}) {
    EXPECT_STREQ(variant_name(n.variant), n.name);
    EXPECT_EQ(variant_from_name(n.name), n.variant) << n.name;
  }
}

TEST(VariantNames, LetterCaseDoesNotMatter) {
  EXPECT_EQ(variant_from_name("SSE"), VARIANT_SSE);
  EXPECT_EQ(variant_from_name("3DNow"), VARIANT_3DNOW);
  EXPECT_EQ(variant_from_name("Fpu"), VARIANT_FPU);
}

TEST(VariantNames, AnythingElseIsUnknown) {
  // Near misses on purpose: matching by prefix, or trimming the trailing space or newline, would
  // fail here.
  for (const char* name : {"", "ss", "ssee", "sse ", "3dnow!", "x87", "auto", "fpu\n"}) {
    EXPECT_EQ(variant_from_name(name), -1) << '"' << name << '"';
  }
  EXPECT_EQ(variant_from_name(nullptr), -1);
  EXPECT_STREQ(variant_name(VARIANT_AUTOMATIC), "unknown");
  EXPECT_STREQ(variant_name(VARIANT_COUNT), "unknown");
}

}  // namespace
