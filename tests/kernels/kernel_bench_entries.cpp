// kernel_checker's entries for --bench: every kernel_table entry of every variant this processor
// runs, on one column of COLUMN_LEN samples with column_filter's arguments.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "simd/cpu_detect.h"
#include "tests/kernels/kernel_bench.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"
#include "tests/kernels/variants.h"

namespace checker {

namespace {

constexpr float A = 400.0f, B = 300.0f, C = 800.0f;  // the limits column_filter passes

// The inputs and outputs of every call, on the alignment the vector kernels need.
struct ColumnArrays {
  alignas(32) float samples[COLUMN_LEN];  // whole-numbered luma, as column_filter loads a column
  alignas(32) float bands[COLUMN_LEN];    // a low band and a detail band, as the later calls see them
  alignas(32) float line[COLUMN_LEN];     // the suppression's line, rewritten by every call
  alignas(32) float out[COLUMN_LEN];
};

void fill(float* to, const std::vector<float>& from) { std::memcpy(to, from.data(), from.size() * sizeof(float)); }

std::vector<BenchEntry> kernel_table_entries(uint64_t seed) {
  // The suppression uses line0 as scratch and, under SSE, the broadcast slots.
  if (line0 == nullptr && !work_buffers_allocate()) std::abort();
  const auto arrays = std::make_shared<ColumnArrays>();
  RandomBits bits(case_seed(seed, 29));
  fill(arrays->samples, random_column(bits, COLUMN_LEN, 0));
  fill(arrays->bands, random_column(bits, COLUMN_LEN, 1));
  ColumnArrays* const a = arrays.get();

  std::vector<BenchEntry> entries;
  const auto add = [&](const char* operation, int32_t v, std::function<void()> call,
                       std::function<void()> restore = nullptr) {
    entries.push_back({operation, variant_label(v), 1, std::move(restore), std::move(call)});
  };
  for (int32_t v : ALL_VARIANTS) {
    if (!variant_runs_here(v)) continue;
    const kernel_table_t& k = kernel_table;
    // Every closure holds the arrays, so that they live as long as the entries.
    add("dwt_forward", v, [arrays, a, f = k.dwt_forward[v]] { f(a->samples, COLUMN_LEN, a->out); });
    add("dwt_inverse", v, [arrays, a, f = k.dwt_inverse[v]] { f(a->bands, a->bands + HALF_LEN, HALF_LEN, a->out); });
    add("dwt_odd_low", v, [arrays, a, f = k.dwt_odd_low[v]] { f(a->samples, COLUMN_LEN, a->out); });
    add("dwt_low_rebuild", v, [arrays, a, f = k.dwt_low_rebuild[v]] { f(a->bands, HALF_LEN, a->out); });
    add(
        "suppress_detail", v, [arrays, a, f = k.suppress_detail[v]] { f(HALF_LEN, a->line, A, B, C); },
        [arrays, a] { std::memcpy(a->line, a->bands, sizeof a->line); });
  }
  return entries;
}

[[maybe_unused]] const bool registered = register_bench_source(kernel_table_entries);

}  // namespace

}  // namespace checker
