// Runs the eight-lane AVX2 kernels (simd/lane_kernels_avx2.h) on guarded arrays of rows of
// eight columns, and compares each lane with the SSE variant's model of its column.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/transform_models.h"

namespace checker {

constexpr uint32_t LANES = 8;

// Skips the current test where this processor or its operating system cannot run AVX2.
void require_avx2();

// How the eight columns lie in an array: rows of their own (stride 8), or the first or second half of
// rows of sixteen, as in a block of the column filter. The other half of an input holds values of
// its own; the other half of an output must come back untouched.
struct LaneLayout {
  uint32_t stride;
  uint32_t first_lane;
};
constexpr LaneLayout LANE_LAYOUTS[] = {{8, 0}, {16, 0}, {16, 8}};
constexpr uint32_t LANE_LAYOUT_COUNT = sizeof LANE_LAYOUTS / sizeof LANE_LAYOUTS[0];
std::string layout_name(LaneLayout layout);

// One set of inputs per lane.
using LaneColumns = std::vector<std::vector<float>>;

// The AVX2 kernel for the operation on eight columns of n samples, each column's inputs numbered
// as in transform_models.h. Every array lies against a guard page (after one when at_start, else
// before one), its first row on the page's boundary; inputs are read-only during the call; the detail
// band of the inverse is an array of its own. Returns every output of every lane; records a failure,
// naming `what`, for a kernel that writes beside its rows or changes the floating-point state.
LaneColumns run_lane_transform(Transform op, uint32_t n, const LaneColumns& inputs, LaneLayout in_layout,
                               LaneLayout out_layout, bool at_start, const std::string& what);

// The AVX2 suppression on eight detail bands of one length, with a low band before them that it
// must leave alone. Returns the bands afterwards.
LaneColumns run_lane_suppress(const LaneColumns& bands, float a, float b, float c, LaneLayout layout, bool at_start,
                              const std::string& what);

// Every lane bit for bit equal to the model evaluated on its column; on failure the first differing
// lane and output with both values in hex, the output's sum and the inputs that fed it.
::testing::AssertionResult lanes_follow_model(Transform op, uint32_t n, const std::vector<OutputSum>& model,
                                              const LaneColumns& inputs, const LaneColumns& outputs);

// The same for bands against the bands a model gives.
::testing::AssertionResult lanes_equal(const LaneColumns& entry, const LaneColumns& expected,
                                       const LaneColumns& actual);

}  // namespace checker
