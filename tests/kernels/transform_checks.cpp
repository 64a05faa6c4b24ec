// Every transform entry of kernel_table, at every variant the processor runs: each output equals its
// kernel's exact model bit for bit, on random columns from the checker's seed and on the crafted
// columns, and each entry agrees with the scalar entry within the rounding its arithmetic allows.
//
// The crafted columns tell every kernel of an operation from every other (they differ only in the
// order and precision of their additions), so an entry that reached another kernel than its own
// fails here as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/crafted_inputs.h"
#include "tests/kernels/machine_state.h"
#include "tests/kernels/random_columns.h"
#include "tests/kernels/transform_models.h"
#include "tests/kernels/transform_runner.h"
#include "tests/kernels/variants.h"

namespace checker {
namespace {

using test::bits_of;
using test::hex;

constexpr uint32_t RANDOM_COLUMNS = 12;

struct Entry {
  Transform op;
  int32_t variant;
};

std::vector<Entry> entries(int32_t variant) {
  std::vector<Entry> e;
  for (Transform op : TRANSFORMS) e.push_back({op, variant});
  return e;
}

std::string entry_name(const ::testing::TestParamInfo<Entry>& info) { return operation_name(info.param.op); }

void PrintTo(const Entry& entry, std::ostream* os) {
  *os << operation_name(entry.op) << " at " << variant_label(entry.variant);
}

class TransformEntry : public ::testing::TestWithParam<Entry> {
 protected:
  void SetUp() override { require_variant(GetParam().variant); }

  Transform op() const { return GetParam().op; }
  int32_t variant() const { return GetParam().variant; }
  const TransformModel& model() const { return transform_model(op(), variant()); }
};

TEST_P(TransformEntry, FollowsItsModelOnRandomColumns) {
  for (uint32_t n : model().lengths) {
    const std::vector<OutputSum> sums = model().outputs(n);
    for (uint32_t r = 0; r < RANDOM_COLUMNS; ++r) {
      RandomBits bits(case_seed(checker_seed(), static_cast<uint64_t>(op()), n, r));
      const std::vector<float> in = random_column(bits, input_count(op(), n), r);
      const std::string what =
          std::string("random column ") + std::to_string(r) + " (" + random_kind(r) + ", " + seed_note() + ")";
      const std::vector<float> out = run_transform(op(), variant(), n, in, PLACEMENTS[r % PLACEMENT_COUNT], what);
      ASSERT_TRUE(follows_model(op(), n, sums, in, out)) << model().kernel << ", n = " << n << ", " << what;
    }
  }
}

TEST_P(TransformEntry, FollowsItsModelOnCraftedColumns) {
  for (uint32_t n : model().lengths) {
    const std::vector<OutputSum> sums = model().outputs(n);
    const std::vector<CraftedInput> crafted = crafted_inputs(op(), n, sums);
    for (size_t c = 0; c < crafted.size(); ++c) {
      const std::vector<float> out =
          run_transform(op(), variant(), n, crafted[c].values, PLACEMENTS[c % PLACEMENT_COUNT], crafted[c].name);
      ASSERT_TRUE(follows_model(op(), n, sums, crafted[c].values, out))
          << model().kernel << ", n = " << n << ", " << crafted[c].name;
    }
  }
}

// What the crafted columns are for: at every output, every other order of additions and every
// other precision gives another value than the model on at least one of them.
TEST_P(TransformEntry, CraftedColumnsTellEveryOrderOfAdditionApart) {
  for (uint32_t n : model().lengths) {
    const std::vector<OutputSum> sums = model().outputs(n);
    const std::vector<CraftedInput> crafted = crafted_inputs(op(), n, sums);
    std::vector<std::vector<const CraftedInput*>> targeting(sums.size());
    for (const CraftedInput& c : crafted) {
      for (uint32_t i : c.targeted) targeting[i].push_back(&c);
    }
    for (size_t i = 0; i < sums.size(); ++i) {
      if (!has_distinct_inputs(sums[i])) {
        ASSERT_NE(n, COLUMN_LEN) << "out[" << i << "] of the full column reads one input twice";
        continue;
      }
      for (const Alternative& alternative : alternatives(sums[i])) {
        bool told = false;
        for (const CraftedInput* c : targeting[i]) {
          told = bits_of(evaluate_alternative(sums[i], alternative, c->values.data())) !=
                 bits_of(evaluate(sums[i], c->values.data()));
          if (told) break;
        }
        ASSERT_TRUE(told) << model().kernel << ", n = " << n << ": no crafted column tells out[" << i << "] added as "
                          << alternative_name(sums[i], alternative) << " from " << describe(op(), n, sums[i]);
      }
    }
  }
}

// The models of the operation's other kernels, evaluated on this entry's crafted columns, differ from
// its own model at every output where they compute differently; so this entry passes the crafted
// columns only by running its own kernel.
TEST_P(TransformEntry, CraftedColumnsTellItsKernelFromTheOthers) {
  for (int32_t other : ALL_VARIANTS) {
    const TransformModel& other_model = transform_model(op(), other);
    if (std::strcmp(other_model.kernel, model().kernel) == 0) continue;
    for (uint32_t n : model().lengths) {
      if (n != COLUMN_LEN) continue;  // the one length every kernel takes
      const std::vector<OutputSum> sums = model().outputs(n);
      const std::vector<OutputSum> other_sums = other_model.outputs(n);
      const std::vector<CraftedInput> crafted = crafted_inputs(op(), n, sums);
      size_t differing = 0;
      for (size_t i = 0; i < sums.size(); ++i) {
        if (equivalent(sums[i], other_sums[i])) continue;
        ++differing;
        bool told = false;
        for (const CraftedInput& c : crafted) {
          told = bits_of(evaluate(sums[i], c.values.data())) != bits_of(evaluate(other_sums[i], c.values.data()));
          if (told) break;
        }
        ASSERT_TRUE(told) << "no crafted column tells " << model().kernel << " from " << other_model.kernel
                          << " at out[" << i << "]";
      }
      EXPECT_GT(differing, 0u) << model().kernel << " and " << other_model.kernel << " compute alike";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(fpu, TransformEntry, ::testing::ValuesIn(entries(VARIANT_FPU)), entry_name);
INSTANTIATE_TEST_SUITE_P(sse, TransformEntry, ::testing::ValuesIn(entries(VARIANT_SSE)), entry_name);
INSTANTIATE_TEST_SUITE_P(3dnow, TransformEntry, ::testing::ValuesIn(entries(VARIANT_3DNOW)), entry_name);

// --- Agreement with the scalar entry ---------------------------------------------------------------

// How many roundings of at most 2^-24 of the terms' magnitude reach an output: in single precision a
// product's and every partial sum's after it, at most count for the first term; otherwise only the
// final one (what double precision rounds away is far below it).
double rounding_steps(const OutputSum& sum) { return sum.arithmetic == Arithmetic::single ? sum.count : 1.0; }

double term_magnitude(const OutputSum& sum, const float* inputs) {
  double m = 0.0;
  for (uint32_t t = 0; t < sum.count; ++t) {
    m += std::fabs(static_cast<double>(sum.terms[t].coefficient) * inputs[sum.terms[t].input]);
  }
  return m;
}

using ScalarAgreement = TransformEntry;

// Both kernels round their way to the exact sum S, which their outputs then differ from by their
// rounding steps: |out - scalar| <= (steps + scalar steps) * 2^-24 * M, M the sum of the terms'
// magnitudes; one step more is allowed for the second-order terms. Outputs that both compute alike
// must be equal.
TEST_P(ScalarAgreement, AgreesWithTheScalarEntryUpToRounding) {
  const TransformModel& scalar = transform_model(op(), VARIANT_FPU);
  for (uint32_t n : model().lengths) {
    const std::vector<OutputSum> sums = model().outputs(n);
    const std::vector<OutputSum> scalar_sums = scalar.outputs(n);
    for (uint32_t r = 0; r < RANDOM_COLUMNS; ++r) {
      RandomBits bits(case_seed(checker_seed(), 100 + static_cast<uint64_t>(op()), n, r));
      const std::vector<float> in = random_column(bits, input_count(op(), n), r);
      const std::string what =
          std::string("random column ") + std::to_string(r) + " (" + random_kind(r) + ", " + seed_note() + ")";
      const std::vector<float> out = run_transform(op(), variant(), n, in, PLACEMENTS[1], what);
      const std::vector<float> reference = run_transform(op(), VARIANT_FPU, n, in, PLACEMENTS[1], what);
      for (size_t i = 0; i < out.size(); ++i) {
        const bool alike = equivalent(sums[i], scalar_sums[i]);
        const double allowed = alike ? 0.0
                                     : (rounding_steps(sums[i]) + rounding_steps(scalar_sums[i]) + 1.0) *
                                           std::ldexp(term_magnitude(sums[i], in.data()), -24);
        const double difference = std::fabs(static_cast<double>(out[i]) - static_cast<double>(reference[i]));
        ASSERT_LE(difference, allowed) << model().kernel << " against " << scalar.kernel << ", n = " << n << ", "
                                       << what << ": first output out of bounds at out[" << i << "]: " << hex(out[i])
                                       << ", scalar " << hex(reference[i]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(sse, ScalarAgreement, ::testing::ValuesIn(entries(VARIANT_SSE)), entry_name);
INSTANTIATE_TEST_SUITE_P(3dnow, ScalarAgreement, ::testing::ValuesIn(entries(VARIANT_3DNOW)), entry_name);

}  // namespace
}  // namespace checker
