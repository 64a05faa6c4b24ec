/*
 * Runs one kernel variant on guarded arrays and judges its output bit by bit. run_transform looks
 * up the model for the operation and variant, lays out and fills the arrays, makes the inputs
 * read-only, calls the kernel and then checks its side effects before returning a copy of the
 * output. follows_model evaluates each output's sum on the same flat input vector, so both
 * functions must be given inputs in the same numbering.
 */
#include "tests/kernels/transform_runner.h"

#include <cstring>
#include <memory>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/machine_state.h"
#include "tests/kernels/variants.h"

namespace checker {

namespace {

using test::bits_of;
using test::from_bits;
using test::hex;

// As a float this is a quiet NaN, so an element the kernel skips comes back with these bits and
// fails the bit comparison in follows_model.
constexpr uint32_t UNWRITTEN_BITS = 0x7fc0beef;  // what outputs hold before the call; no kernel computes it

void fill(GuardedArray& array, const float* values) { std::memcpy(array.data(), values, array.size() * sizeof(float)); }

}  // namespace

std::vector<float> run_transform(Transform op, int32_t variant, uint32_t n, const std::vector<float>& inputs,
                                 Placement placement, const std::string& what) {
  const TransformModel& model = transform_model(op, variant);
  // Keeps the caller's choice of side but zeroes the second field, for arrays that the model marks
  // as aligned.
  const Placement touching{placement.at_start, 0};
  const Placement input_placement = model.aligned_input ? touching : placement;
  const Placement output_placement = model.aligned_output ? touching : placement;
  const uint32_t half = n / 2;
  const bool two_inputs = op == Transform::inverse;
  const uint32_t first_count = two_inputs ? half : input_count(op, n);

  GuardedArray first(op == Transform::forward || op == Transform::odd_low ? "x" : "low", first_count, input_placement);
  std::unique_ptr<GuardedArray> second;  // the detail band of dwt_inverse
  if (two_inputs) second = std::make_unique<GuardedArray>("high", half, input_placement);
  GuardedArray out("out", output_count(op, n), output_placement);
  fill(first, inputs.data());
  // The flat inputs hold the low band first: with n = 8, first takes elements 0 to 3 and second
  // takes 4 to 7.
  if (second) fill(*second, inputs.data() + half);
  for (uint32_t i = 0; i < out.size(); ++i) out[i] = from_bits(UNWRITTEN_BITS);
  first.set_read_only(true);
  if (second) second->set_read_only(true);

  const std::string call = std::string(operation_name(op)) + " at variant " + variant_label(variant) + " (" +
                           model.kernel + "), n = " + std::to_string(n) + ", " + what + ", arrays " +
                           placement_name(placement);
  const FloatingPointState before = floating_point_state();
  {
    const FaultContext context(call);
    // The length passed differs by operation: for n = 16, forward and odd_low get 16, while
    // inverse and low_rebuild get the band length 8.
    switch (op) {
      case Transform::forward:
        kernel_table.dwt_forward[variant](first.data(), n, out.data());
        break;
      case Transform::inverse:
        kernel_table.dwt_inverse[variant](first.data(), second->data(), half, out.data());
        break;
      case Transform::odd_low:
        kernel_table.dwt_odd_low[variant](first.data(), n, out.data());
        break;
      case Transform::low_rebuild:
        kernel_table.dwt_low_rebuild[variant](first.data(), half, out.data());
        break;
    }
  }
  EXPECT_TRUE(leaves_floating_point_state(before)) << call;
  first.set_read_only(false);
  if (second) second->set_read_only(false);
  EXPECT_TRUE(out.untouched_outside()) << call;
  return std::vector<float>(out.data(), out.data() + out.size());
}

::testing::AssertionResult follows_model(Transform op, uint32_t n, const std::vector<OutputSum>& model,
                                         const std::vector<float>& inputs, const std::vector<float>& outputs) {
  // The model's size bounds the loop, so outputs must hold at least that many elements.
  for (size_t i = 0; i < model.size(); ++i) {
    const float expected = evaluate(model[i], inputs.data());
    // Comparing bits tells 0x00000000 from 0x80000000, which == on floats would call equal, and
    // lets identical NaNs match.
    if (bits_of(expected) == bits_of(outputs[i])) continue;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "first difference at out[" << i << "]: model " << hex(expected) << ", kernel " << hex(outputs[i])
            << "\n  out[" << i << "] = " << describe(op, n, model[i]);
    for (uint32_t t = 0; t < model[i].count; ++t) {
      const uint32_t input = model[i].terms[t].input;
      failure << "\n  " << input_name(op, n, input) << " = " << hex(inputs[input]);
    }
    return failure;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace checker
