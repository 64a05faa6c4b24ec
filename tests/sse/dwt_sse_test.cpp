#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "tests/common/float_bits.h"
#include "tests/sse/sse_support.h"

namespace {

using test::bits_of;
using test::from_bits;
using test::hex;

const float H0 = from_bits(0x3ef746ea);
const float H1 = from_bits(0x3f5625ef);
const float H2 = from_bits(0x3e6585f8);
const float H3 = from_bits(0xbe0483ee);
const float NEG_H0 = from_bits(0xbef746ea);
const float NEG_H2 = from_bits(0xbe6585f8);

// The four transform operations, run through one interface: `in` is the column (forward, odd low),
// the low band followed by the detail band (inverse) or the low band alone (low rebuild).
enum class Op { forward, inverse, odd_low, low_rebuild };

const char* name_of(Op op) {
  switch (op) {
    case Op::forward:
      return "dwt_forward";
    case Op::inverse:
      return "dwt_inverse";
    case Op::odd_low:
      return "dwt_odd_low";
    case Op::low_rebuild:
      return "dwt_low_rebuild";
  }
  return "";
}

// n is the column length in samples.
uint32_t input_len(Op op, uint32_t n) { return op == Op::low_rebuild ? n / 2 : n; }
uint32_t output_len(Op op, uint32_t n) { return op == Op::odd_low ? n / 2 : n; }

void run(Op op, bool sse, const float* in, float* out, uint32_t n) {
  switch (op) {
    case Op::forward:
      (sse ? dwt_forward_sse : dwt_forward_fpu)(in, n, out);
      break;
    case Op::inverse:
      (sse ? dwt_inverse_sse : dwt_inverse_fpu)(in, in + n / 2, n / 2, out);
      break;
    case Op::odd_low:
      (sse ? dwt_odd_low_sse : dwt_odd_low_fpu)(in, n, out);
      break;
    case Op::low_rebuild:
      (sse ? dwt_low_rebuild_sse : dwt_low_rebuild_fpu)(in, n / 2, out);
      break;
  }
}

// --- What each output of an SSE kernel computes, term by term, in its order of additions ---------

struct Term {
  float coefficient;
  uint32_t input;  // index into the kernel's input as `run` lays it out
};

struct Sum {
  std::vector<Term> terms;  // ((t0 + t1) + t2) + t3
  bool x87;                 // double-precision partial sums instead of single-precision lanes
};

std::vector<Sum> sse_sums(Op op, uint32_t n) {
  const uint32_t half = n / 2;
  std::vector<Sum> sums(output_len(op, n));
  auto x = [n](uint32_t i) { return i % n; };
  auto low = [half](uint32_t k) { return k % half; };
  auto high = [half](uint32_t k) { return half + k % half; };
  switch (op) {
    case Op::forward:
      for (uint32_t k = 0; k < half; ++k) {
        sums[k] = {{{H0, x(2 * k)}, {H1, x(2 * k + 1)}, {H2, x(2 * k + 2)}, {H3, x(2 * k + 3)}}, false};
        sums[half + k] = {
            {{NEG_H2, x(2 * k + 1)}, {H3, x(2 * k)}, {NEG_H0, x(2 * k + 3)}, {H1, x(2 * k + 2)}}, false};
      }
      break;
    case Op::inverse:
      for (uint32_t k = 0; k < half; ++k) {
        const uint32_t prev = k + half - 1;
        sums[2 * k] = {{{H0, low(k)}, {H2, low(prev)}, {H3, high(k)}, {H1, high(prev)}}, false};
        sums[2 * k + 1] = {{{H1, low(k)}, {H3, low(prev)}, {NEG_H2, high(k)}, {NEG_H0, high(prev)}}, false};
      }
      break;
    case Op::odd_low:
      for (uint32_t k = 0; k + 4 < half; ++k) {
        sums[k] = {{{H0, x(2 * k + 1)}, {H1, x(2 * k + 2)}, {H2, x(2 * k + 3)}, {H3, x(2 * k + 4)}}, false};
      }
      for (uint32_t k = half - 4; k < half - 2; ++k) {
        sums[k] = {{{H3, x(2 * k + 4)}, {H1, x(2 * k + 2)}, {H2, x(2 * k + 3)}, {H0, x(2 * k + 1)}}, true};
      }
      sums[half - 2] = {{{H1, n - 2}, {H2, n - 1}, {H0, n - 3}, {H3, 0}}, true};
      sums[half - 1] = {{{H3, 2}, {H2, 1}, {H0, n - 1}, {H1, 0}}, true};
      break;
    case Op::low_rebuild:
      for (uint32_t k = 0; k < half; ++k) {
        const uint32_t prev = (k + half - 1) % half;
        const uint32_t odd = 2 * k + 1;
        const uint32_t even = (2 * k + 2) % n;
        sums[odd] = {{{H2, prev}, {H0, k}}, odd < 3 || odd > n - 6};
        sums[even] = {{{H3, prev}, {H1, k}}, even < 3 || even > n - 6};
      }
      break;
  }
  return sums;
}

float round_to_single(double v) {
  volatile float f = static_cast<float>(v);  // through memory: x87 registers hold more
  return f;
}

double exact_product(const Term& t, const float* in) {
  return static_cast<double>(t.coefficient) * static_cast<double>(in[t.input]);
}

float evaluate(const Sum& sum, const float* in) {
  if (sum.x87) {
    double acc = exact_product(sum.terms[0], in);
    for (size_t i = 1; i < sum.terms.size(); ++i) acc = acc + exact_product(sum.terms[i], in);
    return round_to_single(acc);
  }
  float acc = round_to_single(exact_product(sum.terms[0], in));
  for (size_t i = 1; i < sum.terms.size(); ++i) {
    acc = round_to_single(static_cast<double>(acc) +
                          static_cast<double>(round_to_single(exact_product(sum.terms[i], in))));
  }
  return acc;
}

// The sum of the terms' magnitudes, which bounds every partial sum.
double magnitude(const Sum& sum, const float* in) {
  double m = 0.0;
  for (const Term& t : sum.terms) m += std::fabs(exact_product(t, in));
  return m;
}

// --- Buffers with guards, at an offset from a 16-byte boundary -----------------------------------

// `len` floats starting `offset` floats past a 16-byte boundary, guarded on both sides, the slack
// before them included.
class Placed {
 public:
  Placed(uint32_t len, uint32_t offset) : storage_(len + offset), offset_(offset), len_(len) {
    for (uint32_t i = 0; i < offset; ++i) storage_[i] = from_bits(test::GuardedFloats::GUARD_BITS);
  }
  float* data() { return storage_.data() + offset_; }
  float& operator[](uint32_t i) { return data()[i]; }
  uint32_t size() const { return len_; }
  ::testing::AssertionResult intact() const {
    for (uint32_t i = 0; i < offset_; ++i) {
      if (bits_of(storage_.data()[i]) != test::GuardedFloats::GUARD_BITS) {
        return ::testing::AssertionFailure() << "guard overwritten at element " << int(i) - int(offset_);
      }
    }
    return storage_.guards_intact();
  }

 private:
  test::GuardedFloats storage_;
  uint32_t offset_;
  uint32_t len_;
};

std::vector<float> run_on(Op op, bool sse, const std::vector<float>& in, uint32_t n) {
  test::GuardedFloats input(in.size()), output(output_len(op, n));
  for (size_t i = 0; i < in.size(); ++i) input[i] = in[i];
  run(op, sse, input.data(), output.data(), n);
  EXPECT_TRUE(input.guards_intact()) << name_of(op);
  EXPECT_TRUE(output.guards_intact()) << name_of(op);
  return std::vector<float>(output.data(), output.data() + output.size());
}

// --- Exact results of small inputs ---------------------------------------------------------------

class SseTransform : public sse_test::SseTest {};

struct ImpulseCase {
  const char* name;
  Op op;
  uint32_t position;                    // input index set to 1.0, all others 0.0
  std::map<uint32_t, uint32_t> expect;  // output index -> bits; every other output is 0.0
};

TEST_F(SseTransform, ImpulsesGiveTheTapsWithTheirBits) {
  const ImpulseCase cases[] = {
      {"forward x[0]",
       Op::forward,
       0,
       {{0, 0x3ef746ea}, {239, 0x3e6585f8}, {240, 0xbe0483ee}, {479, 0x3f5625ef}}},
      {"forward x[1], read again by the last step",
       Op::forward,
       1,
       {{0, 0x3f5625ef}, {239, 0xbe0483ee}, {240, 0xbe6585f8}, {479, 0xbef746ea}}},
      {"forward x[479], in the last step",
       Op::forward,
       479,
       {{238, 0xbe0483ee}, {239, 0x3f5625ef}, {478, 0xbef746ea}, {479, 0xbe6585f8}}},
      {"inverse low[0]",
       Op::inverse,
       0,
       {{0, 0x3ef746ea}, {1, 0x3f5625ef}, {2, 0x3e6585f8}, {3, 0xbe0483ee}}},
      {"inverse high[239], wrapping to the first samples",
       Op::inverse,
       240 + 239,
       {{0, 0x3f5625ef}, {1, 0xbef746ea}, {478, 0xbe0483ee}, {479, 0xbe6585f8}}},
      {"odd low x[0], from the x87 code", Op::odd_low, 0, {{238, 0xbe0483ee}, {239, 0x3f5625ef}}},
      {"odd low x[1]", Op::odd_low, 1, {{0, 0x3ef746ea}, {239, 0x3e6585f8}}},
      {"odd low x[5], from the vector part", Op::odd_low, 5, {{1, 0x3e6585f8}, {2, 0x3ef746ea}}},
      {"odd low x[479]", Op::odd_low, 479, {{238, 0x3e6585f8}, {239, 0x3ef746ea}}},
      {"low rebuild low[0]",
       Op::low_rebuild,
       0,
       {{1, 0x3ef746ea}, {2, 0x3f5625ef}, {3, 0x3e6585f8}, {4, 0xbe0483ee}}},
      {"low rebuild low[239], wrapping to out[0..2]",
       Op::low_rebuild,
       239,
       {{479, 0x3ef746ea}, {0, 0x3f5625ef}, {1, 0x3e6585f8}, {2, 0xbe0483ee}}},
  };
  for (const ImpulseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> in(input_len(c.op, COLUMN_LEN), 0.0f);
    in[c.position] = 1.0f;
    const std::vector<float> out = run_on(c.op, true, in, COLUMN_LEN);
    for (uint32_t i = 0; i < out.size(); ++i) {
      const auto expected = c.expect.find(i);
      if (expected != c.expect.end()) {
        EXPECT_EQ(bits_of(out[i]), expected->second) << "out[" << i << "] = " << hex(out[i]);
      } else {
        EXPECT_EQ(out[i], 0.0f) << "out[" << i << "] = " << hex(out[i]);
      }
    }
  }
}

// Single-precision partial sums show in a constant column: the detail band of a constant is not
// zero, and not the scalar kernel's value either.
TEST_F(SseTransform, ForwardOfAConstantColumnRoundsInSinglePrecision) {
  struct Case {
    float sample;
    uint32_t low_bits, detail_bits;
  };
  const Case cases[] = {
      {1.0f, 0x3fb504f3, 0x33800000}, {100.0f, 0x430d6bde, 0x37000000}, {1000.0f, 0x44b0c6d5, 0x00000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::vector<float> out =
        run_on(Op::forward, true, std::vector<float>(COLUMN_LEN, c.sample), COLUMN_LEN);
    for (uint32_t k = 0; k < HALF_LEN; ++k) {
      ASSERT_EQ(bits_of(out[k]), c.low_bits) << "low[" << k << "] = " << hex(out[k]);
      ASSERT_EQ(bits_of(out[HALF_LEN + k]), c.detail_bits)
          << "detail[" << k << "] = " << hex(out[HALF_LEN + k]);
    }
  }
}

// The x87 outputs of the odd phase add in their own order, which can move the last bit.
TEST_F(SseTransform, OddLowX87OutputsAddInTheirOwnOrder) {
  std::vector<float> x(COLUMN_LEN, 0.0f);
  x[473] = from_bits(0x28288888);
  x[474] = from_bits(0x3fae0a5e);
  x[475] = from_bits(0xc0a261cb);
  EXPECT_EQ(bits_of(run_on(Op::odd_low, true, x, COLUMN_LEN)[236]), 0xb293bf95u);
  EXPECT_EQ(bits_of(run_on(Op::odd_low, false, x, COLUMN_LEN)[236]), 0xb293bf96u);
}

// The same two-term sum from a vector lane and from the x87 code.
TEST_F(SseTransform, LowRebuildLanesRoundTheProducts) {
  std::vector<float> low(HALF_LEN, 0.0f);
  low[0] = 3.0f;
  low[9] = 1.0f;
  low[10] = 3.0f;
  low[239] = 1.0f;
  const std::vector<float> sse = run_on(Op::low_rebuild, true, low, COLUMN_LEN);
  const std::vector<float> fpu = run_on(Op::low_rebuild, false, low, COLUMN_LEN);
  EXPECT_EQ(bits_of(sse[21]), 0x3fd625efu) << "vector lane";
  EXPECT_EQ(bits_of(sse[1]), 0x3fd625eeu) << "x87 code";
  EXPECT_EQ(bits_of(fpu[21]), 0x3fd625eeu);
  EXPECT_EQ(bits_of(fpu[1]), 0x3fd625eeu);
}

// --- Random inputs -------------------------------------------------------------------------------

const Op ALL_OPS[] = {Op::forward, Op::inverse, Op::odd_low, Op::low_rebuild};

// The smallest column each kernel takes, a few more, and the filter's own.
std::vector<uint32_t> lengths_for(Op op) {
  switch (op) {
    case Op::forward:
      return {8, 12, 16, 40, COLUMN_LEN};
    case Op::inverse:
      return {8, 12, 16, 40, COLUMN_LEN};
    case Op::odd_low:
      return {16, 24, 32, 48, COLUMN_LEN};
    case Op::low_rebuild:
      return {12, 16, 20, 40, COLUMN_LEN};
  }
  return {};
}

// Luma-like samples, and values over many binades so that the order of additions matters.
std::vector<float> random_input(uint32_t len, uint32_t seed) {
  std::vector<float> v = test::random_floats(len, seed, -2048.0f, 4096.0f);
  if (seed % 2 == 1) {
    const std::vector<float> scale = test::random_floats(len, seed + 1000, -24.0f, 24.0f);
    for (uint32_t i = 0; i < len; ++i) v[i] = std::ldexp(v[i] / 4096.0f, static_cast<int>(scale[i]));
  }
  return v;
}

constexpr uint32_t SEEDS = 12;

// Every output, lane or x87, equals single-precision (or double-precision) arithmetic in the stated
// order bit for bit: a fused multiply-add, a reordered sum or a wider lane would show here.
TEST_F(SseTransform, EveryOutputFollowsItsStatedArithmetic) {
  for (Op op : ALL_OPS) {
    for (uint32_t n : lengths_for(op)) {
      const std::vector<Sum> sums = sse_sums(op, n);
      for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        const std::vector<float> in = random_input(input_len(op, n), seed);
        const std::vector<float> out = run_on(op, true, in, n);
        std::vector<float> expected(out.size());
        for (uint32_t i = 0; i < out.size(); ++i) expected[i] = evaluate(sums[i], in.data());
        ASSERT_TRUE(test::same_bits(expected.data(), out.data(), out.size()))
            << name_of(op) << ", n = " << n << ", seed " << seed;
      }
    }
  }
}

// Against the scalar reference: each of the four products and three partial sums of a lane rounds
// once, by at most 2^-24 of the terms' magnitude sum M, and the scalar kernel rounds its result
// once: |sse - scalar| <= 8 * 2^-24 * M. The test allows 9 * 2^-24 * M. The x87 outputs of the low
// rebuild add two terms, whose order cannot matter: those equal the scalar kernel's bit for bit.
TEST_F(SseTransform, AgreesWithTheScalarKernelUpToRounding) {
  const double bound_factor = 9.0 * std::ldexp(1.0, -24);
  for (Op op : ALL_OPS) {
    for (uint32_t n : lengths_for(op)) {
      const std::vector<Sum> sums = sse_sums(op, n);
      for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        const std::vector<float> in = random_input(input_len(op, n), seed + 100);
        const std::vector<float> sse = run_on(op, true, in, n);
        const std::vector<float> fpu = run_on(op, false, in, n);
        for (uint32_t i = 0; i < sse.size(); ++i) {
          const bool must_match = op == Op::low_rebuild && sums[i].x87;
          const double allowed = must_match ? 0.0 : bound_factor * magnitude(sums[i], in.data());
          const double difference = std::fabs(static_cast<double>(sse[i]) - static_cast<double>(fpu[i]));
          ASSERT_LE(difference, allowed)
              << name_of(op) << ", n = " << n << ", seed " << seed << ": first output out of bounds at index "
              << i << ": sse " << hex(sse[i]) << ", scalar " << hex(fpu[i]);
        }
      }
    }
  }
}

// Exactly the stated outputs are written, each from the stated inputs: outputs start as a marker, so
// one left out shows, and the guards are NaN, so a read outside the inputs shows as a NaN output.
// Arrays without an alignment requirement are also tried off a 16-byte boundary.
TEST_F(SseTransform, WritesExactlyItsOutputsAndReadsOnlyItsInputs) {
  const float marker = from_bits(0x7fc0beef);
  struct Placement {
    Op op;
    uint32_t in_offset, out_offset;
  };
  const Placement placements[] = {
      {Op::forward, 0, 0}, {Op::forward, 0, 1},     {Op::forward, 0, 3},     {Op::inverse, 0, 0},
      {Op::inverse, 1, 0}, {Op::inverse, 2, 0},     {Op::odd_low, 0, 0},     {Op::odd_low, 1, 2},
      {Op::odd_low, 3, 1}, {Op::low_rebuild, 0, 0}, {Op::low_rebuild, 1, 3}, {Op::low_rebuild, 2, 1},
  };
  for (const Placement& p : placements) {
    for (uint32_t n : lengths_for(p.op)) {
      SCOPED_TRACE(std::string(name_of(p.op)) + ", n = " + std::to_string(n) + ", offsets " +
                   std::to_string(p.in_offset) + " and " + std::to_string(p.out_offset));
      const std::vector<float> values = random_input(input_len(p.op, n), n);
      Placed in(input_len(p.op, n), p.in_offset), out(output_len(p.op, n), p.out_offset);
      for (uint32_t i = 0; i < in.size(); ++i) in[i] = values[i];
      for (uint32_t i = 0; i < out.size(); ++i) out[i] = marker;
      run(p.op, true, in.data(), out.data(), n);
      EXPECT_TRUE(in.intact());
      EXPECT_TRUE(out.intact());
      for (uint32_t i = 0; i < out.size(); ++i) {
        ASSERT_FALSE(std::isnan(out[i])) << "out[" << i << "] = " << hex(out[i]);
      }
    }
  }
}

// The x87 code of the kernels must leave the register stack empty, as the scalar code after them
// expects, and no kernel may touch the multimedia registers (which would mark the stack full).
TEST_F(SseTransform, LeaveTheX87StackEmpty) {
  const std::vector<float> in = random_input(COLUMN_LEN, 7);
  test::GuardedFloats out(COLUMN_LEN);
  for (Op op : ALL_OPS) {
    run(op, true, in.data(), out.data(), COLUMN_LEN);
    unsigned char environment[28];
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    const unsigned tag_word = environment[8] | (environment[9] << 8);
    EXPECT_EQ(tag_word, 0xffffu) << name_of(op);
  }
}

}  // namespace
