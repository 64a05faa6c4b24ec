/*
 * Checks how many processors the tool believes it may use. The quota tests feed fixed text and
 * numbers to the parsing functions, while the others ask the running system.
 */
#include "tool/system/processors.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tool {
namespace {

TEST(CgroupQuota, GrantsItsProcessorsRoundedUp) {
  struct Case {
    const char* cpu_max;
    // No value means that no limit could be read: "max", a quota of -1, a zero period or malformed
    // text.
    std::optional<int32_t> processors;
  } const cases[] = {
      {"max 100000\n", std::nullopt},
      {"200000 100000\n", 2},
      {"150000 100000", 2},
      {"50000 100000\n", 1},
      {"100000 100000", 1},
      {"1600000 100000\n", 16},
      {"", std::nullopt},
      {"12x 100000", std::nullopt},
      {"100000", std::nullopt},
      {"-1 100000", std::nullopt},
      {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(processors_of_cpu_max(c.cpu_max), c.processors) << c.cpu_max;
  EXPECT_EQ(processors_of_cfs_quota(-1, 100000), std::nullopt);
  // 250000 / 100000 is 2.5, rounded up to 3.
  EXPECT_EQ(processors_of_cfs_quota(250000, 100000), 3);
}

#if defined(__linux__)
// The affinity the process may run under is what counts, not the machine's processors: a thread
// allowed one processor finds one.
TEST(UsableProcessors, FollowTheAffinityOfTheCaller) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Ends at the lowest processor allowed; a running thread has at least one.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int32_t usable = usable_processors();
  // Restored before the result is checked, so that later tests do not stay pinned to one
  // processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usable, 1);
  EXPECT_LE(usable_processors(), CPU_COUNT(&before));
}
#endif

TEST(UsableProcessors, AreAtLeastOne) { EXPECT_GE(usable_processors(), 1); }

}  // namespace
}  // namespace tool
