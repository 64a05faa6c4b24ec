#include <cstdlib>
#include <cstring>

#include "filter/kernels.h"
#include "tests/sse/sse_support.h"

namespace {

// A run that skips every kernel test must be a processor without SSE, not a wrong model or a broken
// detection helper: the model each run is registered for says what CPUID must report.
TEST(SseTestProcessor, ReportsSseExactlyWhereTheModelHasIt) {
  struct Model {
    const char* label;
    bool has_sse;
  };
  const Model models[] = {{"pentium2", false}, {"pentium2-3dnow", false}, {"athlon-nosse", false},
                          {"pentium3", true},  {"athlon", true},          {"host", true},
                          {"wine", true}};
  const char* label = std::getenv("VELTRANE_TEST_CPU");
  if (label == nullptr) GTEST_SKIP() << "VELTRANE_TEST_CPU is not set";
  for (const Model& model : models) {
    if (std::strcmp(model.label, label) == 0) {
      EXPECT_EQ(sse_test::processor_has_sse(), model.has_sse) << "model " << label;
      return;
    }
  }
  GTEST_SKIP() << "unknown model " << label;
}

// Under VARIANT_SSE the column filter must really reach the SSE kernels: a scalar kernel left in the
// table would pass every comparison with the scalar results.
TEST(SseKernelTable, EveryOperationReachesItsSseKernel) {
  EXPECT_EQ(kernel_table.dwt_forward[VARIANT_SSE], &dwt_forward_sse);
  EXPECT_EQ(kernel_table.dwt_inverse[VARIANT_SSE], &dwt_inverse_sse);
  EXPECT_EQ(kernel_table.dwt_odd_low[VARIANT_SSE], &dwt_odd_low_sse);
  EXPECT_EQ(kernel_table.dwt_low_rebuild[VARIANT_SSE], &dwt_low_rebuild_sse);
  EXPECT_EQ(kernel_table.suppress_detail[VARIANT_SSE], &suppress_detail_sse);
}

}  // namespace
