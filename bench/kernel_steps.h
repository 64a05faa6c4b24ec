// The eight kernel calls of one column, as steps that a benchmark can run part of, so that each
// kernel is timed on the work lines, with the arguments and on the kind of data that column_filter
// gives it. The steps are column_filter's own (COLUMN_STEPS), not a copy of them.
#pragma once

#include <cstdint>

#include "filter/column_engine.h"
#include "filter/kernels.h"

namespace bench {

// The five operations, in the order of kernel_table.
enum class Operation : int32_t {
  dwt_forward = OPERATION_DWT_FORWARD,
  dwt_inverse = OPERATION_DWT_INVERSE,
  dwt_odd_low = OPERATION_DWT_ODD_LOW,
  dwt_low_rebuild = OPERATION_DWT_LOW_REBUILD,
  suppress_detail = OPERATION_SUPPRESS_DETAIL,
};
constexpr Operation OPERATIONS[] = {Operation::dwt_forward, Operation::dwt_inverse, Operation::dwt_odd_low,
                                    Operation::dwt_low_rebuild, Operation::suppress_detail};
const char* operation_name(Operation op);

// How many of the eight calls of a column are of the operation (2, 2, 1, 1, 2).
int32_t calls_per_column(Operation op);

// Loads column `column` of the synthetic frame 1 into line1 (all 480 rows) and runs, through the
// engine's kernels, every call of the column that comes before the first call of the operation.
// Needs the work buffers.
void prepare_lines_for(Operation op, const column_engine& engine, int32_t column);

// The operation's first call of a column, with column_filter's arguments (run_column_step).
const column_step& first_call_of(Operation op);

}  // namespace bench
