// GoogleTest main for programs whose tests need a processor feature. When every test that ran was
// skipped (the processor lacks the feature), the program exits with SKIPPED_EXIT_CODE, so ctest
// reports it as skipped rather than passed.
#include <gtest/gtest.h>

namespace {
constexpr int SKIPPED_EXIT_CODE = 77;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count()) {
    return SKIPPED_EXIT_CODE;
  }
  return result;
}
