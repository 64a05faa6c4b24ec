// How many processors this process may keep busy: the default number of the filter's workers.
//
// The machine's count is not it. A process started under `taskset` or in a container may be allowed
// only some of the processors (its affinity), and a container's CPU quota may grant less time than its
// processors could give. Threads beyond either only wait their turn, and hold a frame each meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// At least 1.
int32_t usable_processors();

// A cgroup v2 "cpu.max" text ("max 100000", "150000 100000"): the processors its quota grants,
// rounded up; none where it sets no quota or cannot be read.
std::optional<int32_t> processors_of_cpu_max(const std::string& text);

// A cgroup v1 quota and period in microseconds (cpu.cfs_quota_us, cpu.cfs_period_us; a quota of -1
// is none): the processors it grants, rounded up.
std::optional<int32_t> processors_of_cfs_quota(int64_t quota_us, int64_t period_us);

}  // namespace tool
