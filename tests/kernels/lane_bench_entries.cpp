// engine_checker's entries for --bench: the eight-lane AVX2 kernels, where they run, on eight
// columns of COLUMN_LEN samples in rows of eight, with column_filter's arguments.
#include <cstring>
#include <memory>

#include "filter/kernels.h"
#include "simd/avx2_support.h"
#include "simd/lane_kernels_avx2.h"
#include "tests/kernels/kernel_bench.h"
#include "tests/kernels/lane_runner.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"

namespace checker {

namespace {

constexpr float A = 400.0f, B = 300.0f, C = 800.0f;  // the limits column_filter passes

struct LaneArrays {
  alignas(32) float samples[COLUMN_LEN * LANES];
  alignas(32) float bands[COLUMN_LEN * LANES];
  alignas(32) float line[COLUMN_LEN * LANES];
  alignas(32) float out[COLUMN_LEN * LANES];
};

// The same kinds of input as kernel_table's entries get, a different column in each lane.
void fill_lanes(float* rows, RandomBits& bits, uint32_t kind) {
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    const std::vector<float> column = random_column(bits, COLUMN_LEN, kind);
    for (uint32_t r = 0; r < COLUMN_LEN; ++r) rows[r * LANES + lane] = column[r];
  }
}

std::vector<BenchEntry> lane_entries(uint64_t seed) {
  if (!avx2_runs_here()) return {};
  const auto arrays = std::make_shared<LaneArrays>();
  RandomBits bits(case_seed(seed, 31));
  fill_lanes(arrays->samples, bits, 0);
  fill_lanes(arrays->bands, bits, 1);
  LaneArrays* const a = arrays.get();
  const float* const high = a->bands + HALF_LEN * LANES;
  return {
      {"dwt_forward", "avx2", LANES, nullptr,
       [arrays, a] { dwt_forward_avx2(a->samples, LANES, COLUMN_LEN, a->out, LANES); }},
      {"dwt_inverse", "avx2", LANES, nullptr,
       [arrays, a, high] { dwt_inverse_avx2(a->bands, high, LANES, HALF_LEN, a->out, LANES); }},
      {"dwt_odd_low", "avx2", LANES, nullptr,
       [arrays, a] { dwt_odd_low_avx2(a->samples, LANES, COLUMN_LEN, a->out, LANES); }},
      {"dwt_low_rebuild", "avx2", LANES, nullptr,
       [arrays, a] { dwt_low_rebuild_avx2(a->bands, LANES, HALF_LEN, a->out, LANES); }},
      {"suppress_detail", "avx2", LANES, [arrays, a] { std::memcpy(a->line, a->bands, sizeof a->line); },
       [arrays, a] { suppress_detail_avx2(HALF_LEN, a->line, LANES, A, B, C); }},
  };
}

[[maybe_unused]] const bool registered = register_bench_source(lane_entries);

}  // namespace

}  // namespace checker
