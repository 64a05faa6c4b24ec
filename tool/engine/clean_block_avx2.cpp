#include <cstdint>

#include "filter/kernels.h"
#include "tool/engine/column_engine.h"
#include "tool/engine/lane_kernels.h"

namespace {

constexpr uint32_t LANES = 8;

// The engine's three work lines, one per work line of the column filter, each COLUMN_LEN rows of
// eight columns. Module state like the filter's own lines, one set per thread.
alignas(32) FILTER_STATE float lanes0[COLUMN_LEN * LANES];
alignas(32) FILTER_STATE float lanes1[COLUMN_LEN * LANES];
alignas(32) FILTER_STATE float lanes2[COLUMN_LEN * LANES];

}  // namespace

// The calls and their arguments are column_filter's, line for line, with the engine's lines in place
// of line0, line1 and line2; only the first call reads the columns where they lie, and the last one
// writes the candidates there.
void clean_columns_avx2(float* columns, uint32_t stride) {
  const uint32_t band = HALF_LEN * LANES;  // where a line's detail band begins

  dwt_forward_avx2(columns, stride, COLUMN_LEN, lanes2, LANES);
  dwt_low_rebuild_avx2(lanes2, LANES, HALF_LEN, lanes0, LANES);
  dwt_forward_avx2(lanes0, LANES, COLUMN_LEN, lanes1, LANES);
  suppress_detail_avx2(HALF_LEN, lanes1, LANES, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C);
  suppress_detail_avx2(HALF_LEN, lanes2, LANES, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C);
  dwt_inverse_avx2(lanes1, lanes1 + band, LANES, HALF_LEN, lanes0, LANES);
  dwt_odd_low_avx2(lanes0, LANES, COLUMN_LEN, lanes2, LANES);
  dwt_inverse_avx2(lanes2, lanes2 + band, LANES, HALF_LEN, columns, stride);
}

// Every row of a half is replaced, not only rows 0..h-1: the candidates of the loader's rows are
// as good as their samples to a caller that reads rows 0..h-1 alone, and no copy is needed.
void clean_block_avx2(float (*rows)[COLUMN_BLOCK], int32_t h, int32_t count, int32_t variant) {
  if (variant != VARIANT_SSE) {
    clean_block_columns(rows, h, count, variant);
    return;
  }
  static_assert(COLUMN_BLOCK == 2 * LANES, "a block is two halves");
  clean_columns_avx2(&rows[0][0], COLUMN_BLOCK);
  if (count > static_cast<int32_t>(LANES)) clean_columns_avx2(&rows[0][LANES], COLUMN_BLOCK);
}
