/*
 * Places eight columns as lanes of guarded arrays, runs one AVX2 kernel on them and hands back
 * what the lanes hold afterwards. Both runners keep the same order: fill the arrays, copy the one
 * the kernel writes, note the floating-point state, call the kernel inside a fault context, then
 * check the state, the memory around the array and the floats beside the lanes. The results
 * themselves are not judged during a run; that is left to the two comparisons at the end, which
 * take the returned columns lane by lane.
 */
#include "tests/kernels/lane_runner.h"

#include <memory>

#include "simd/avx2_support.h"
#include "simd/lane_kernels_avx2.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/machine_state.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"
#include "tests/kernels/transform_runner.h"

namespace checker {

namespace {

using test::bits_of;
using test::from_bits;
using test::hex;

// The pattern is a NaN, so it has to be compared through bits_of: as floats, even two untouched
// outputs would be unequal.
constexpr uint32_t UNWRITTEN_BITS = 0x7fc0beef;  // what outputs hold before the call; no kernel computes it

// An array of `rows` rows in the layout, against a guard page.
std::unique_ptr<GuardedArray> rows_array(const char* name, uint32_t rows, LaneLayout layout, bool at_start) {
  // The size is counted in floats, so with a stride of 16 the half of each row beside the lanes is
  // part of the array too.
  return std::make_unique<GuardedArray>(name, rows * layout.stride, Placement{at_start, 0});
}

float* lanes_of(GuardedArray& array, LaneLayout layout) { return array.data() + layout.first_lane; }

// Rows first..first+rows-1 of the eight columns into the array; the rest of every row from `bits`.
void fill_rows(GuardedArray& array, LaneLayout layout, const LaneColumns& columns, uint32_t first, uint32_t rows,
               RandomBits& bits) {
  // The filler covers the whole array first and the lanes are then written over it, so a kernel
  // that read the wrong half of a row would work on values unrelated to its columns.
  const std::vector<float> other = random_column(bits, array.size(), 1);
  for (uint32_t i = 0; i < array.size(); ++i) array[i] = other[i];
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    for (uint32_t r = 0; r < rows; ++r) array[r * layout.stride + layout.first_lane + lane] = columns[lane][first + r];
  }
}

// Here `first` counts rows of the array, while in fill_rows it counts entries of the source
// columns; the returned columns start at index 0 whatever `first` is.
LaneColumns read_rows(const GuardedArray& array, LaneLayout layout, uint32_t first, uint32_t rows) {
  LaneColumns columns(LANES, std::vector<float>(rows));
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    for (uint32_t r = 0; r < rows; ++r)
      columns[lane][r] = array.data()[(first + r) * layout.stride + layout.first_lane + lane];
  }
  return columns;
}

// Every float of the array that is not a lane of the eight columns in rows first..first+rows-1
// still holds what `before` held.
::testing::AssertionResult others_untouched(const GuardedArray& array, const std::vector<float>& before,
                                            LaneLayout layout, uint32_t first, uint32_t rows) {
  for (uint32_t i = 0; i < array.size(); ++i) {
    // With stride 16 and first lane 8, index 42 is row 2, column 10, which is a lane; index 35 is
    // row 2, column 3, which must be unchanged.
    const uint32_t r = i / layout.stride, column = i % layout.stride;
    const bool ours =
        r >= first && r < first + rows && column >= layout.first_lane && column < layout.first_lane + LANES;
    if (ours || bits_of(array.data()[i]) == bits_of(before[i])) continue;
    return ::testing::AssertionFailure() << array.name() << " row " << r << ", column " << column
                                         << " was written, outside the kernel's lanes: " << hex(before[i]) << " became "
                                         << hex(array.data()[i]);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

void require_avx2() {
  // GTEST_SKIP returns from this function only, so a fixture that calls it must test IsSkipped()
  // before it goes on.
  if (!avx2_runs_here()) GTEST_SKIP() << "this processor or its operating system does not run AVX2";
}

std::string layout_name(LaneLayout layout) {
  if (layout.stride == LANES) return "rows of eight";
  return std::string(layout.first_lane == 0 ? "first" : "second") + " half of rows of " + std::to_string(layout.stride);
}

LaneColumns run_lane_transform(Transform op, uint32_t n, const LaneColumns& inputs, LaneLayout in_layout,
                               LaneLayout out_layout, bool at_start, const std::string& what) {
  const uint32_t half = n / 2;
  // The inverse numbers its inputs as one run per column: entries 0..half-1 are the low band and
  // half..n-1 the detail band, which fill_rows takes from offset half into an array of its own.
  const bool two_inputs = op == Transform::inverse;
  const uint32_t first_rows = two_inputs ? half : input_count(op, n);
  const uint32_t out_rows = output_count(op, n);
  RandomBits bits(case_seed(n, 31, static_cast<uint64_t>(op)));

  auto first =
      rows_array(op == Transform::forward || op == Transform::odd_low ? "x" : "low", first_rows, in_layout, at_start);
  std::unique_ptr<GuardedArray> second;  // the detail band of the inverse
  if (two_inputs) second = rows_array("high", half, in_layout, at_start);
  auto out = rows_array("out", out_rows, out_layout, at_start);
  fill_rows(*first, in_layout, inputs, 0, first_rows, bits);
  if (second) fill_rows(*second, in_layout, inputs, half, half, bits);
  for (uint32_t i = 0; i < out->size(); ++i) (*out)[i] = from_bits(UNWRITTEN_BITS);
  // Taken after the marker is written and before the call, since others_untouched compares against
  // this copy.
  const std::vector<float> out_before(out->data(), out->data() + out->size());
  // The inputs can be locked only once they are filled; from here until the call is over they can
  // only be read.
  first->set_read_only(true);
  if (second) second->set_read_only(true);

  const std::string call = std::string(operation_name(op)) +
                           " of the eight-lane AVX2 kernels, n = " + std::to_string(n) + ", " + what + ", inputs in " +
                           layout_name(in_layout) + ", outputs in " + layout_name(out_layout) +
                           (at_start ? ", after a guard page" : ", before a guard page");
  const FloatingPointState before = floating_point_state();
  {
    // The braces end the context right after the kernel returns, so the checks below run outside
    // it.
    const FaultContext context(call);
    const float* x = lanes_of(*first, in_layout);
    float* o = lanes_of(*out, out_layout);
    switch (op) {
      case Transform::forward:
        dwt_forward_avx2(x, in_layout.stride, n, o, out_layout.stride);
        break;
      case Transform::inverse:
        // The two kernels that start from a low band, this one and low_rebuild, are given half,
        // the band's length; the other two are given n.
        dwt_inverse_avx2(x, lanes_of(*second, in_layout), in_layout.stride, half, o, out_layout.stride);
        break;
      case Transform::odd_low:
        dwt_odd_low_avx2(x, in_layout.stride, n, o, out_layout.stride);
        break;
      case Transform::low_rebuild:
        dwt_low_rebuild_avx2(x, in_layout.stride, half, o, out_layout.stride);
        break;
    }
  }
  EXPECT_TRUE(leaves_floating_point_state(before)) << call;
  first->set_read_only(false);
  if (second) second->set_read_only(false);
  EXPECT_TRUE(out->untouched_outside()) << call;
  // All output rows are passed as the kernel's own, so this finds writes to the other half of the
  // rows; with a stride of 8 there is no such half and nothing to compare.
  EXPECT_TRUE(others_untouched(*out, out_before, out_layout, 0, out_rows)) << call;
  return read_rows(*out, out_layout, 0, out_rows);
}

LaneColumns run_lane_suppress(const LaneColumns& bands, float a, float b, float c, LaneLayout layout, bool at_start,
                              const std::string& what) {
  // The first lane's length stands for all of them, so the eight bands must be equally long.
  const uint32_t count = static_cast<uint32_t>(bands[0].size());
  RandomBits bits(case_seed(count, 37));
  LaneColumns line(LANES);
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    // Each lane becomes one line of 2 * count values: with count = 4, rows 0..3 are random low
    // band and rows 4..7 the band to suppress.
    line[lane] = random_column(bits, count, 1);  // the low band, which must stay as it is
    line[lane].insert(line[lane].end(), bands[lane].begin(), bands[lane].end());
  }
  auto array = rows_array("line", 2 * count, layout, at_start);
  fill_rows(*array, layout, line, 0, 2 * count, bits);
  const std::vector<float> before_call(array->data(), array->data() + array->size());

  const std::string call = "suppress_detail of the eight-lane AVX2 kernels, count = " + std::to_string(count) + ", " +
                           what + ", in " + layout_name(layout) +
                           (at_start ? ", after a guard page" : ", before a guard page");
  const FloatingPointState before = floating_point_state();
  {
    const FaultContext context(call);
    // The kernel gets the start of the whole line, not of the detail band, and has to step over
    // the low band by itself.
    suppress_detail_avx2(count, lanes_of(*array, layout), layout.stride, a, b, c);
  }
  EXPECT_TRUE(leaves_floating_point_state(before)) << call;
  EXPECT_TRUE(array->untouched_outside()) << call;
  // Only rows from count on belong to the kernel, so a changed low band is reported just like a
  // changed neighbouring lane.
  EXPECT_TRUE(others_untouched(*array, before_call, layout, count, count))
      << call << " (the low band is rows 0.." << count - 1 << ")";
  return read_rows(*array, layout, count, count);
}

::testing::AssertionResult lanes_follow_model(Transform op, uint32_t n, const std::vector<OutputSum>& model,
                                              const LaneColumns& inputs, const LaneColumns& outputs) {
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    ::testing::AssertionResult result = follows_model(op, n, model, inputs[lane], outputs[lane]);
    if (!result) return ::testing::AssertionFailure() << "lane " << lane << ", " << result.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult lanes_equal(const LaneColumns& entry, const LaneColumns& expected,
                                       const LaneColumns& actual) {
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    for (size_t i = 0; i < expected[lane].size(); ++i) {
      // Compared as bits, so zeros of opposite sign count as different and identical NaNs as
      // equal.
      if (bits_of(expected[lane][i]) == bits_of(actual[lane][i])) continue;
      ::testing::AssertionResult failure = ::testing::AssertionFailure();
      failure << "lane " << lane << ", first difference at D[" << i << "]: model " << hex(expected[lane][i])
              << ", AVX2 kernel " << hex(actual[lane][i]) << "\n  entry values around it:";
      // Up to four entries on either side are shown. For i = 2 the window is D[0] to D[6]; the
      // test on i keeps the unsigned subtraction from wrapping round below zero.
      for (size_t j = i >= 4 ? i - 4 : 0; j <= i + 4 && j < entry[lane].size(); ++j) {
        failure << "\n  D[" << j << "] = " << hex(entry[lane][j]);
      }
      return failure;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace checker
