// The kernel checker: every kernel_table entry of the variants this processor runs, against exact
// models, on random inputs from a printed seed and on crafted ones, with every array against a
// guard page. A program whose every test skipped (the processor lacks the variant asked for) exits
// with SKIPPED_EXIT_CODE, so that ctest reports it as skipped rather than passed. With --bench it
// times the entries on the same inputs instead and runs no test.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/kernels/checker_options.h"
#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/kernel_bench.h"

namespace {

constexpr int SKIPPED_EXIT_CODE = 77;

// Repeats the seed after the results of a run that failed, where it is easy to find.
class SeedOnFailure : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (!unit.Passed()) {
      const unsigned long long seed = checker::checker_seed();
      std::printf("kernel checker failed with seed %llu: run again with --seed %llu\n", seed, seed);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!checker::take_checker_options(&argc, argv)) return 2;
  const unsigned long long seed = checker::checker_seed();
  std::printf("kernel checker: seed %llu (run again with --seed %llu)\n", seed, seed);
  std::fflush(stdout);
  if (checker::bench_requested()) return checker::run_kernel_bench(checker::bench_entries(seed));
  checker::install_fault_reporter(seed);
  testing::UnitTest::GetInstance()->listeners().Append(new SeedOnFailure);

  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count()) {
    return SKIPPED_EXIT_CODE;
  }
  return result;
}
