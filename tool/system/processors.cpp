/*
 * Takes the smallest of up to three limits: the processors of the machine, those the process's
 * affinity allows and, on Linux, the CPU time granted by its cgroups. A limit that cannot be read
 * is left out, so it never lowers the result. The two quota parsers turn the v2 and v1 forms into
 * a processor count, and the cgroup walk feeds them the files it finds. Nothing is cached: each
 * call asks the system again.
 */
#include "tool/system/processors.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace tool {

std::optional<int32_t> processors_of_cfs_quota(int64_t quota_us, int64_t period_us) {
  // A quota of -1 (no limit) ends here, and so does a period of 0, which would divide by zero
  // below.
  if (quota_us <= 0 || period_us <= 0) return std::nullopt;
  // Rounds up, so part of a processor counts as one: 150000 over 100000 gives 249999 / 100000 = 2.
  const int64_t processors = (quota_us + period_us - 1) / period_us;
  return static_cast<int32_t>(std::min<int64_t>(processors, INT32_MAX));
}

std::optional<int32_t> processors_of_cpu_max(const std::string& text) {
  std::istringstream fields(text);
  std::string quota;
  int64_t period = 0;
  if (!(fields >> quota >> period) || quota == "max") return std::nullopt;
  try {
    size_t used = 0;
    const int64_t quota_us = std::stoll(quota, &used);
    // stoll stops at the first character that is no digit; a quota with anything left over is
    // refused rather than half read.
    if (used != quota.size()) return std::nullopt;
    return processors_of_cfs_quota(quota_us, period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

#if defined(__linux__)
// A file that cannot be opened yields an empty string, which the callers take as no quota.
std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The smallest quota of the process's cgroup and those above it: a quota anywhere up the tree holds
// every group below it.
std::optional<int32_t> cgroup_quota() {
  std::optional<int32_t> smallest;
  const auto take = [&](std::optional<int32_t> quota) {
    if (quota && (!smallest || *quota < *smallest)) smallest = quota;
  };
  std::istringstream lines(file_text("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    // "hierarchy:controllers:path"; v2 is hierarchy 0 with no controllers.
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    // Only the first two colons separate fields, so a path may hold colons itself.
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    // From the group itself up to the root: "/a/b", then "/a", then "/".
    for (;;) {
      if (controllers.empty()) {
        for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
          take(processors_of_cpu_max(file_text(std::string(root) + path + "/cpu.max")));
        }
      } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
        // The commas around both strings keep "cpuset" or "cpuacct" from passing for "cpu". The
        // hierarchy is looked for under its full controller list and under plain "cpu".
        for (const std::string& root : {"/sys/fs/cgroup/" + controllers, std::string("/sys/fs/cgroup/cpu")}) {
          const std::string quota = file_text(root + path + "/cpu.cfs_quota_us");
          const std::string period = file_text(root + path + "/cpu.cfs_period_us");
          if (quota.empty() || period.empty()) continue;
          try {
            take(processors_of_cfs_quota(std::stoll(quota), std::stoll(period)));
          } catch (const std::exception&) {
          }
        }
      }
      // Tested after the reads, so that the root's own files are read too.
      if (path.empty() || path == "/") break;
      const size_t slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return smallest;
}
#endif

// The processors the system lets this process run on; none where it cannot say.
std::optional<int32_t> affinity_processors() {
#if defined(_WIN32)
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0) {
    return std::nullopt;
  }
  int32_t count = 0;
  // Each pass clears the lowest set bit, so the passes count the processors: 1011 takes three.
  for (DWORD_PTR mask = process_mask; mask != 0; mask &= mask - 1) ++count;
  return count;
#elif defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? std::optional<int32_t>(count) : std::nullopt;
#else
  return std::nullopt;
#endif
}

}  // namespace

int32_t usable_processors() {
  const unsigned machine = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when it cannot tell, which counts as 1 here.
  int32_t processors = machine == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(machine, INT32_MAX));
  if (const std::optional<int32_t> allowed = affinity_processors()) processors = std::min(processors, *allowed);
#if defined(__linux__)
  if (const std::optional<int32_t> quota = cgroup_quota()) processors = std::min(processors, *quota);
#endif
  return std::max(processors, 1);
}

}  // namespace tool
