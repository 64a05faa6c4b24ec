// Runs a transform operation through kernel_table, the way column_filter reaches it, on guarded
// arrays, and compares what it wrote with a model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/transform_models.h"

namespace checker {

// The entry of kernel_table for the operation at the variant, on `inputs` (numbered as in
// transform_models.h) for a column of n samples. Every array lies against a guard page as `placement`
// says (arrays the kernel needs aligned always touch it), the inputs are read-only during the call,
// and the detail band of dwt_inverse is an array of its own. Returns every output element; records a
// test failure, naming `what`, for a kernel that writes beside an array or leaves the floating-point
// state changed.
std::vector<float> run_transform(Transform op, int32_t variant, uint32_t n, const std::vector<float>& inputs,
                                 Placement placement, const std::string& what);

// Bit-for-bit equality with the model; on failure the first differing output with both values in
// hex, its sum and the inputs that fed it.
::testing::AssertionResult follows_model(Transform op, uint32_t n, const std::vector<OutputSum>& model,
                                         const std::vector<float>& inputs, const std::vector<float>& outputs);

}  // namespace checker
