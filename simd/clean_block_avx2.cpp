#include "simd/clean_block_avx2.h"

#include <cstdint>

#include "filter/kernels.h"
#include "simd/lane_kernels_avx2.h"

namespace {

constexpr uint32_t LANES = 8;

// A work line of eight columns: its first row and the distance between rows.
struct lane_line {
  float* rows;
  uint32_t stride;
};

// One step of COLUMN_STEPS through the eight-lane kernels, with the arguments column_filter gives the
// kernel of its operation.
void run_step(const column_step& step, const lane_line (&lines)[3]) {
  const lane_line from = lines[step.from];
  const lane_line to = lines[step.to];
  switch (step.operation) {
    case OPERATION_DWT_FORWARD:
      dwt_forward_avx2(from.rows, from.stride, COLUMN_LEN, to.rows, to.stride);
      break;
    case OPERATION_DWT_INVERSE:
      dwt_inverse_avx2(from.rows, from.rows + HALF_LEN * from.stride, from.stride, HALF_LEN, to.rows, to.stride);
      break;
    case OPERATION_DWT_ODD_LOW:
      dwt_odd_low_avx2(from.rows, from.stride, COLUMN_LEN, to.rows, to.stride);
      break;
    case OPERATION_DWT_LOW_REBUILD:
      dwt_low_rebuild_avx2(from.rows, from.stride, HALF_LEN, to.rows, to.stride);
      break;
    case OPERATION_SUPPRESS_DETAIL:
      suppress_detail_avx2(HALF_LEN, to.rows, to.stride, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C);
      break;
  }
}

}  // namespace

// line1 is the columns themselves: the first step reads them where they lie, and from then on they
// hold a line's values as line1 would, until the last step writes the candidates there.
void clean_columns_avx2(float* columns, uint32_t stride, float* work) {
  const lane_line lines[3] = {{work, LANES}, {columns, stride}, {work + COLUMN_LEN * LANES, LANES}};
  for (const column_step& step : COLUMN_STEPS) run_step(step, lines);
}

// Every row of a half is replaced, not only rows 0..h-1: the candidates of the loader's rows are
// as good as their samples to a caller that reads rows 0..h-1 alone, and no copy is needed.
void clean_block_avx2(const column_engine&, float (*rows)[COLUMN_BLOCK], int32_t, int32_t count, float* work) {
  static_assert(COLUMN_BLOCK == 2 * LANES, "a block is two halves");
  static_assert(2 * COLUMN_LEN * LANES <= COLUMN_BLOCK * COLUMN_LEN, "the lines fit the cleaner's work area");
  clean_columns_avx2(&rows[0][0], COLUMN_BLOCK, work);
  if (count > static_cast<int32_t>(LANES)) clean_columns_avx2(&rows[0][LANES], COLUMN_BLOCK, work);
}
