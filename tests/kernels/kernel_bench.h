// The checker's --bench mode: every kernel entry this processor runs, timed on the checker's own
// random inputs and printed as one table. Never part of the test run; `make bench` runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace checker {

// One entry point on one set of inputs. `restore` puts back what a call rewrites in place (the
// suppression's band) before the next call; it is timed on its own as well and taken off the call.
struct BenchEntry {
  std::string operation;
  std::string variant;
  uint32_t columns;  // columns one call computes: 1, or 8 for the eight-lane kernels
  std::function<void()> restore;
  std::function<void()> call;
};

// A source of entries, their inputs drawn from the seed. Each source file registers its own at
// start (kernel_table's in every checker, the eight-lane kernels' in engine_checker alone), so that a
// program times what it checks.
using BenchSource = std::vector<BenchEntry> (*)(uint64_t seed);
bool register_bench_source(BenchSource source);

// Every registered source's entries, by operation, then fpu, 3dnow, sse, avx2.
std::vector<BenchEntry> bench_entries(uint64_t seed);

// Times every entry in interleaved rounds (each round runs every entry once, so that a burst of other
// work on the machine falls on all of them alike) and prints the median of the rounds. Returns the
// exit code.
int run_kernel_bench(const std::vector<BenchEntry>& entries);

}  // namespace checker
