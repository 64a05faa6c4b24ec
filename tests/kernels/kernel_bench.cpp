/*
 * Times kernel entries against each other and prints one table. Sources register during static
 * initialization; bench_entries calls each with the seed and sorts what they return, and
 * run_kernel_bench first sizes a batch for each entry, then times the batches in rounds. A call is
 * timed together with its restore, the restore is timed alone, and the difference of the two
 * medians is the reported cost.
 */
#include "tests/kernels/kernel_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace checker {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 15;
constexpr double BATCH_SECONDS = 2e-3;  // long enough for the clock, short enough for many rounds

// Either function may be empty and is then skipped, which is how the restore is timed without the
// call.
double seconds_of(uint32_t calls, const std::function<void()>& restore, const std::function<void()>& call) {
  const Clock::time_point start = Clock::now();
  for (uint32_t i = 0; i < calls; ++i) {
    if (restore) restore();
    if (call) call();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls in a batch of about BATCH_SECONDS.
uint32_t batch_calls(const BenchEntry& entry) {
  uint32_t calls = 16;
  while (calls < (1u << 24)) {
    const double took = seconds_of(calls, entry.restore, entry.call);
    // Scales a run long enough to measure up to the full batch: 1024 calls in 1 ms become 2048. As
    // the run took at least a quarter of the target, the result is at most four times its calls,
    // so it fits in 32 bits.
    if (took >= BATCH_SECONDS / 4) return std::max<uint32_t>(16, static_cast<uint32_t>(calls * BATCH_SECONDS / took));
    calls *= 4;
  }
  return calls;
}

// Takes a copy because sorting would reorder the caller's samples. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<BenchSource>& sources() {
  // A local static exists from its first use, so sources in other files can register whatever the
  // order in which files are initialized.
  static std::vector<BenchSource> registered;
  return registered;
}

size_t rank(const std::vector<std::string>& order, const std::string& name) {
  // A name not in the list ranks past its end and so sorts last.
  return static_cast<size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}

}  // namespace

// Returns a value so that a namespace-scope constant can be initialized with it, which runs the
// registration at start.
bool register_bench_source(BenchSource source) {
  sources().push_back(source);
  return true;
}

std::vector<BenchEntry> bench_entries(uint64_t seed) {
  std::vector<BenchEntry> entries;
  for (BenchSource source : sources()) {
    for (BenchEntry& e : source(seed)) entries.push_back(std::move(e));
  }
  static const std::vector<std::string> operations = {"dwt_forward", "dwt_inverse", "dwt_odd_low", "dwt_low_rebuild",
                                                      "suppress_detail"};
  static const std::vector<std::string> variants = {"fpu", "3dnow", "sse", "avx2"};
  // Stable, so entries of equal rank keep the order in which their sources gave them.
  std::stable_sort(entries.begin(), entries.end(), [](const BenchEntry& x, const BenchEntry& y) {
    const size_t ox = rank(operations, x.operation), oy = rank(operations, y.operation);
    return ox != oy ? ox < oy : rank(variants, x.variant) < rank(variants, y.variant);
  });
  return entries;
}

int run_kernel_bench(const std::vector<BenchEntry>& entries) {
  if (entries.empty()) {
    std::printf("kernel bench: no kernel entry runs on this processor\n");
    return 0;
  }
  std::vector<uint32_t> calls;
  for (const BenchEntry& e : entries) calls.push_back(batch_calls(e));
  std::vector<std::vector<double>> call_ns(entries.size()), restore_ns(entries.size());
  for (int round = 0; round < ROUNDS; ++round) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const BenchEntry& e = entries[i];
      call_ns[i].push_back(seconds_of(calls[i], e.restore, e.call) * 1e9 / calls[i]);
      restore_ns[i].push_back(e.restore ? seconds_of(calls[i], e.restore, nullptr) * 1e9 / calls[i] : 0.0);
    }
  }
  std::map<std::string, double> fpu_per_column;
  std::vector<double> per_call(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // When a call costs little more than its restore, noise can make the difference negative; it
    // is then shown as 0.
    per_call[i] = std::max(0.0, median(call_ns[i]) - median(restore_ns[i]));
    if (entries[i].variant == "fpu") fpu_per_column[entries[i].operation] = per_call[i];
  }
  std::printf("%-16s %-7s %12s %12s %8s  (median of %d interleaved rounds)\n", "kernel", "variant", "ns/call",
              "ns/column", "fpu/this", ROUNDS);
  for (size_t i = 0; i < entries.size(); ++i) {
    const BenchEntry& e = entries[i];
    const double per_column = per_call[i] / e.columns;
    const auto fpu = fpu_per_column.find(e.operation);
    char ratio[32] = "-";
    // The ratio stays "-" without an fpu entry for the operation or when the time came out as 0.
    // If fpu takes 800 ns for one column and this entry 400 ns for eight, that is 50 ns per column
    // and a ratio of 16.00.
    if (fpu != fpu_per_column.end() && per_column > 0)
      std::snprintf(ratio, sizeof ratio, "%.2f", fpu->second / per_column);
    std::printf("%-16s %-7s %12.1f %12.1f %8s%s\n", e.operation.c_str(), e.variant.c_str(), per_call[i], per_column,
                ratio,
                e.restore ? "  (its band restored before each call; the restore timed apart and taken off)" : "");
  }
  return 0;
}

}  // namespace checker
