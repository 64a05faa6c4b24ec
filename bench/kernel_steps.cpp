/*
 * Walks COLUMN_STEPS to count, find or run the kernel calls of one operation. To time an
 * operation, prepare_lines_for first brings the work lines to the state its first call in a column
 * meets. The step that first_call_of returns can then run on them through the same engine.
 */
#include "bench/kernel_steps.h"

#include <vector>

#include "bench/synthetic_clip.h"
#include "filter/column_filter.h"
#include "filter/kernels.h"

namespace bench {
namespace {

bool is_call_of(const column_step& step, Operation op) { return step.operation == static_cast<kernel_operation>(op); }

}  // namespace

const char* operation_name(Operation op) {
  switch (op) {
    case Operation::dwt_forward:
      return "dwt_forward";
    case Operation::dwt_inverse:
      return "dwt_inverse";
    case Operation::dwt_odd_low:
      return "dwt_odd_low";
    case Operation::dwt_low_rebuild:
      return "dwt_low_rebuild";
    case Operation::suppress_detail:
      return "suppress_detail";
  }
  return "?";
}

int32_t calls_per_column(Operation op) {
  int32_t count = 0;
  for (const column_step& step : COLUMN_STEPS) count += is_call_of(step, op) ? 1 : 0;
  return count;
}

void prepare_lines_for(Operation op, const column_engine& engine, int32_t column) {
  // Built once, on the first call; later calls pay just for the column's copy and the steps.
  static const std::vector<PIXEL_YC> frame = clip_frame_yc(1);
  for (uint32_t r = 0; r < COLUMN_LEN; ++r) line1[r] = static_cast<float>(frame[r * CLIP_W + column].y);
  for (const column_step& step : COLUMN_STEPS) {
    // Stops before the step itself, so an operation that opens COLUMN_STEPS gets the loaded column
    // untouched.
    if (is_call_of(step, op)) return;
    run_column_step(engine, step);
  }
}

const column_step& first_call_of(Operation op) {
  for (const column_step& step : COLUMN_STEPS) {
    if (is_call_of(step, op)) return step;
  }
  return COLUMN_STEPS[0];  // every operation has a step
}

}  // namespace bench
