#include "bench/kernel_steps.h"

#include <vector>

#include "bench/synthetic_clip.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"

namespace bench {
namespace {

// The step at which each operation is first called (column_filter's order) and its call.
struct Step {
  Operation op;
  StepCall call;
};

const Step STEPS[] = {
    {Operation::dwt_forward, [](int32_t v) { kernel_table.dwt_forward[v](line1, COLUMN_LEN, line2); }},
    {Operation::dwt_low_rebuild, [](int32_t v) { kernel_table.dwt_low_rebuild[v](line2, HALF_LEN, line0); }},
    {Operation::dwt_forward, [](int32_t v) { kernel_table.dwt_forward[v](line0, COLUMN_LEN, line1); }},
    {Operation::suppress_detail,
     [](int32_t v) { kernel_table.suppress_detail[v](HALF_LEN, line1, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C); }},
    {Operation::suppress_detail,
     [](int32_t v) { kernel_table.suppress_detail[v](HALF_LEN, line2, SUPPRESS_A, SUPPRESS_B, SUPPRESS_C); }},
    {Operation::dwt_inverse, [](int32_t v) { kernel_table.dwt_inverse[v](line1, line1 + HALF_LEN, HALF_LEN, line0); }},
    {Operation::dwt_odd_low, [](int32_t v) { kernel_table.dwt_odd_low[v](line0, COLUMN_LEN, line2); }},
    {Operation::dwt_inverse, [](int32_t v) { kernel_table.dwt_inverse[v](line2, line2 + HALF_LEN, HALF_LEN, line1); }},
};

}  // namespace

const char* operation_name(Operation op) {
  switch (op) {
    case Operation::dwt_forward: return "dwt_forward";
    case Operation::dwt_inverse: return "dwt_inverse";
    case Operation::dwt_odd_low: return "dwt_odd_low";
    case Operation::dwt_low_rebuild: return "dwt_low_rebuild";
    case Operation::suppress_detail: return "suppress_detail";
  }
  return "?";
}

int32_t calls_per_column(Operation op) {
  int32_t calls = 0;
  for (const Step& step : STEPS) calls += step.op == op ? 1 : 0;
  return calls;
}

void prepare_lines_for(Operation op, int32_t variant, int32_t column) {
  static const std::vector<PIXEL_YC> frame = clip_frame_yc(1);
  for (uint32_t r = 0; r < COLUMN_LEN; ++r) line1[r] = static_cast<float>(frame[r * CLIP_W + column].y);
  for (const Step& step : STEPS) {
    if (step.op == op) return;
    step.call(variant);
  }
}

void run_all_steps(int32_t variant) {
  for (const Step& step : STEPS) step.call(variant);
}

StepCall first_call_of(Operation op) {
  for (const Step& step : STEPS) {
    if (step.op == op) return step.call;
  }
  return nullptr;
}

}  // namespace bench
