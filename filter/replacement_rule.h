// The replacement rule over one row of a block of columns: a sample takes its candidate where it
// differs from its left or right neighbour by more than th2d and from the same sample of the previous
// or the next frame by more than th3d, every difference strict and taken on the unfiltered samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "filter/candidate_to_luma.h"
#include "filter/replacement_floors.h"

// |a - b| as the larger minus the smaller, which fits 16 unsigned bits and never wraps: the form the
// compiler keeps in 16-bit vector lanes.
inline uint16_t magnitude(int16_t a, int16_t b) {
  const int16_t larger = a > b ? a : b;
  const int16_t smaller = a > b ? b : a;
  return static_cast<uint16_t>(larger - smaller);
}

// A row's luma is read through luma_of and written through set_luma, which each layout of the column
// filter gives for its samples.

// Whether sample j of the row takes its candidate: y holds the row from y[-1] to y[j + 1]. Branchless,
// all four comparisons are made and combined bit by bit, which the compiler makes one vector mask of;
// otherwise they are made in order, each as the scalar test above, and the first that decides ends
// the test, which a scalar loop wants, as most samples fail the spatial test.
template <bool BRANCHLESS, typename Sample>
__attribute__((always_inline)) inline bool takes_candidate(const Sample* y, const Sample* prev, const Sample* next,
                                                           int32_t j, replacement_floors floors) {
  const int16_t here = luma_of(y[j]);
  if (BRANCHLESS) {
    const auto exceeds = [here](const Sample& other, uint16_t floor) {
      return magnitude(here, luma_of(other)) >= floor;
    };
    return (exceeds(y[j - 1], floors.spatial) | exceeds(y[j + 1], floors.spatial)) &
           (exceeds(prev[j], floors.temporal) | exceeds(next[j], floors.temporal));
  }
  const auto exceeds = [here](const Sample& other, exceed_test test) {
    return static_cast<uint32_t>(int32_t{here} - int32_t{luma_of(other)}) + test.bias > test.span;
  };
  return (exceeds(y[j - 1], floors.spatial_test) || exceeds(y[j + 1], floors.spatial_test)) &&
         (exceeds(prev[j], floors.temporal_test) || exceeds(next[j], floors.temporal_test));
}

// Contiguous 16-bit samples on a target with vector registers: every candidate is converted, four to
// an instruction, and chosen without a branch. Elsewhere a candidate is converted only where it is
// taken: the editor's pixels hold their luma in every third value, which no vector load reaches
// cheaply, and on x87 every conversion is a change of rounding mode.
template <typename Sample>
constexpr bool converts_every_candidate() {
#if defined(__SSE2__)
  return std::is_same<Sample, int16_t>::value;
#else
  return false;
#endif
}

// The luma of out[j] for j in 0..count-1, set through set_luma: that of y[j], or
// candidate_to_luma(candidates[j]) where the sample takes its candidate. y holds the row from y[-1] to
// y[count]; prev and next the neighbours' samples of the same columns. Inlined where it is used, so
// that a constant count unrolls.
template <typename Sample>
__attribute__((always_inline)) inline void decide_row(const Sample* y, const Sample* prev, const Sample* next,
                                                      const float* candidates, Sample* __restrict out, int32_t count,
                                                      replacement_floors floors) {
  if (converts_every_candidate<Sample>()) {
    // A 32-bit truncation keeps the low 16 bits of the 64-bit one wherever it is defined, below 2^31
    // in magnitude, which every candidate of 16-bit samples is by far; should a row hold one beyond,
    // it is decided again one sample at a time.
    constexpr float INT32_LIMIT = 2147483648.0f;
    int32_t beyond = 0;
    for (int32_t j = 0; j < count; ++j) {
      const float candidate = candidates[j];
      const bool in_range = std::fabs(candidate) < INT32_LIMIT;
      beyond |= in_range ? 0 : 1;
      const int32_t whole = static_cast<int32_t>(in_range ? candidate : 0.0f);
      const int16_t luma = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole)));
      set_luma(out[j], takes_candidate<true>(y, prev, next, j, floors) ? luma : luma_of(y[j]));
    }
    if (beyond == 0) return;
  }
  for (int32_t j = 0; j < count; ++j) {
    int16_t luma = luma_of(y[j]);
    if (takes_candidate<false>(y, prev, next, j, floors)) luma = candidate_to_luma(candidates[j]);
    set_luma(out[j], luma);
  }
}
