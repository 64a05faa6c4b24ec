// Inputs under which every output of a transform depends on the order and the precision of its
// additions. Random samples almost never do: in double precision the order of four additions shows in
// the rounded result only where a large product nearly cancels another, and a small one lost bits
// to it first.
//
// For each distinct sum of a model (its coefficients, their order, its precision) a few sets of
// values for its terms are searched, from a fixed seed, until for every other way of adding the terms
// (summation_orders.h) and every other precision one set gives another result than the model's.
// Those values are then laid into columns at every output that has that sum, as many outputs per
// column as have no input in common; the inputs in between are 0.0. A kernel that adds any output in
// another order or precision fails on one of the columns, at that output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kernels/transform_models.h"

namespace checker {

struct CraftedInput {
  std::string name;
  std::vector<float> values;       // the kernel's inputs, numbered as in transform_models.h
  std::vector<uint32_t> targeted;  // the outputs whose terms hold searched values
};

// The same columns in every build and every run: nothing here depends on the checker's seed.
std::vector<CraftedInput> crafted_inputs(Transform op, uint32_t n, const std::vector<OutputSum>& model);

// Outputs whose terms read one input twice (the shortest columns wrap around onto themselves) cannot
// be given independent values and are left out.
bool has_distinct_inputs(const OutputSum& sum);

// The other ways of computing the sum: every order of addition in every precision, except the
// model's own. Two terms have one order; for them only the other of x87 and single precision.
struct Alternative {
  uint8_t order_index;  // into all_orders(sum.count)
  Arithmetic arithmetic;
};
std::vector<Alternative> alternatives(const OutputSum& sum);
float evaluate_alternative(const OutputSum& sum, Alternative alternative, const float* inputs);
std::string alternative_name(const OutputSum& sum, Alternative alternative);

// Whether two sums compute the same value for every input: the same terms, the same precision and
// the same additions, up to the order of the two operands of each.
bool equivalent(const OutputSum& a, const OutputSum& b);

}  // namespace checker
