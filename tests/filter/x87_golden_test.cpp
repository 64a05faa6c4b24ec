// One set of output bits for the scalar kernels and the column filter, shared by every build: x86-64
// (SSE2 doubles), i686 Linux and i686 Windows (x87 at the 53-bit precision the library sets at load).
// The inputs include windows where a partial sum kept at 64-bit precision rounds the output
// differently, so a build whose x87 unit runs at the wrong precision cannot pass.
//
// Regenerate the expected values only after a deliberate change of the arithmetic: a failure prints
// the value it computed.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "editor/host_records.h"
#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/common/float_bits.h"
#include "tests/common/run_column_filter.h"

namespace {

using test::bits_of;
using test::from_bits;

#if defined(__i386__)
constexpr uint16_t PRECISION_MASK = 0x0300;
constexpr uint16_t PRECISION_64_BITS = 0x0300;
constexpr uint16_t EXTENDED_PRECISION_CONTROL = 0x037f;  // all exceptions masked, to nearest, 64 bits
constexpr uint16_t DOUBLE_PRECISION_CONTROL = 0x027f;    // the same at 53 bits

uint16_t read_control_word() {
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

void load_control_word(uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control) : "memory"); }

uint16_t control_word_at_start;

// A host's start-up code leaves the x87 unit at 64-bit precision (mingw-w64's does, so does Linux).
// Make sure of it before the library's own start-up setting, which runs at the default priority, so
// the tests below see the library's setting and not an accident of the process.
__attribute__((constructor(101))) void start_at_extended_precision() {
  control_word_at_start = read_control_word();
  load_control_word(EXTENDED_PRECISION_CONTROL);
}
#endif

// xorshift32: the same inputs on every build, made without any floating-point arithmetic.
struct Bits {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Either sign, magnitudes from 2^-8 to 2^12, every significand bit random.
  float sample() {
    const uint32_t exponent = 127 - 8 + next() % 20;
    const uint32_t r = next();
    return from_bits((r & 0x80000000u) | exponent << 23 | (r & 0x007fffffu));
  }
  // A magnitude from about 50 to 450, the range where the suppression limits decide.
  float coefficient() { return from_bits(0x42480000u + next() % (0x43e10000u - 0x42480000u)); }
};

// Windows of the golden column where the sum of the first two products loses low bits of a tiny
// product at 53 bits and a later product cancels the large part: at 64 bits more of the tiny one
// survives and the output rounds to a neighbouring float.
struct Crafted {
  uint32_t at;
  uint32_t bits;
};
constexpr Crafted CRAFTED[] = {
    // dwt_forward low[100] = ((h3*x[203] + h1*x[201]) + h2*x[202]) + h0*x[200]
    {200, 0x00000000},
    {201, 0xa86a8b92},
    {202, 0x3f6bf585},
    {203, 0x3fcc58b7},
    // dwt_inverse out[100] = ((h3*high[50] + h0*low[50]) + h1*high[49]) + h2*low[49]
    {49, 0x00000000},
    {50, 0x283c1c0f},
    {240 + 49, 0x3e764b85},
    {240 + 50, 0x3fc7026e},
    // dwt_odd_low out[236] = ((h3*x[476] + h1*x[474]) + h0*x[473]) + h2*x[475]
    {473, 0x28288888},
    {474, 0x3fae0a5e},
    {475, 0xc0a261cb},
    {476, 0x00000000},
};

// 480 samples; dwt_inverse and dwt_low_rebuild read the first half as the low band, dwt_inverse the
// second half as the detail band.
std::vector<float> golden_column() {
  Bits bits{0x9e3779b9u};
  std::vector<float> x(COLUMN_LEN);
  for (float& v : x) v = bits.sample();
  for (const Crafted& c : CRAFTED) x[c.at] = from_bits(c.bits);
  return x;
}

// A low band of samples and a detail band of alternating runs of 3 to 10 close values (some
// suppressed, some not), each run followed by a value of either sign.
std::vector<float> golden_suppress_line() {
  Bits bits{0x01234567u};
  std::vector<float> line(COLUMN_LEN);
  for (uint32_t i = 0; i < HALF_LEN; ++i) line[i] = bits.sample();
  for (uint32_t i = HALF_LEN; i < COLUMN_LEN;) {
    const uint32_t length = 3 + bits.next() % 8;
    const uint32_t magnitude = bits_of(bits.coefficient());
    const uint32_t first_sign = bits.next() & 0x80000000u;
    for (uint32_t k = 0; k < length && i < COLUMN_LEN; ++k, ++i) {
      const uint32_t jitter = bits.next() % 0x60000u;  // up to 3 percent
      line[i] = from_bits((first_sign ^ (k % 2 ? 0x80000000u : 0u)) | (magnitude + jitter));
    }
    if (i < COLUMN_LEN) line[i++] = bits.sample();
  }
  return line;
}

// FNV-1a over the bytes of 32-bit words.
uint64_t fnv1a(const uint32_t* words, size_t n) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (words[i] >> shift) & 0xffu;
      hash *= 0x100000001b3ull;
    }
  }
  return hash;
}

uint64_t hash_floats(const std::vector<float>& v) {
  std::vector<uint32_t> words(v.size());
  for (size_t i = 0; i < v.size(); ++i) words[i] = bits_of(v[i]);
  return fnv1a(words.data(), words.size());
}

struct Outputs {
  std::vector<float> forward, inverse, odd_low, low_rebuild, suppressed;
};

Outputs run_kernels() {
  const std::vector<float> x = golden_column();
  Outputs o{std::vector<float>(COLUMN_LEN), std::vector<float>(COLUMN_LEN), std::vector<float>(HALF_LEN),
            std::vector<float>(COLUMN_LEN), golden_suppress_line()};
  dwt_forward_fpu(x.data(), COLUMN_LEN, o.forward.data());
  dwt_inverse_fpu(x.data(), x.data() + HALF_LEN, HALF_LEN, o.inverse.data());
  dwt_odd_low_fpu(x.data(), COLUMN_LEN, o.odd_low.data());
  dwt_low_rebuild_fpu(x.data(), HALF_LEN, o.low_rebuild.data());
  suppress_detail_fpu(HALF_LEN, o.suppressed.data(), 400.0f, 300.0f, 800.0f);
  return o;
}

// A 40 x 64 frame with dots over noise, filtered at both thresholds 4: the whole chain of eight
// kernel calls, the mirrored rows below the frame and the conversion of the candidates. Returns the
// hash of the luma written and how many pixels took their candidate.
std::pair<uint64_t, int> column_filter_hash() {
  constexpr int32_t W = 40, H = 64;
  Bits bits{0x00c0ffeeu};
  std::vector<PIXEL_YC> edit(W * H), prev(W * H), next(W * H);
  for (int32_t i = 0; i < W * H; ++i) {
    const int32_t r = i / W;
    const int16_t y = static_cast<int16_t>(600 + 8 * r + bits.next() % 64 + ((r / 2) % 2 ? -30 : 30));
    edit[i] = {y, static_cast<int16_t>(i % 97), static_cast<int16_t>(-(i % 89))};
    prev[i] = {static_cast<int16_t>(y + static_cast<int32_t>(bits.next() % 17) - 8), 0, 0};
    next[i] = {static_cast<int16_t>(y + static_cast<int32_t>(bits.next() % 17) - 8), 0, 0};
  }
  const std::vector<PIXEL_YC> temp =
      test::run_column_filter(VARIANT_FPU, {W, H, W, H}, edit.data(), prev.data(), next.data(), 4, 4);
  std::vector<uint32_t> words;
  int replaced = 0;
  for (int32_t i = 0; i < W * H; ++i) {
    words.push_back(static_cast<uint16_t>(temp[i].y));
    replaced += temp[i].y != edit[i].y;
  }
  return {fnv1a(words.data(), words.size()), replaced};
}

struct ExpectedHash {
  const char* kernel;
  uint64_t hash;
};

// The outputs of the crafted windows at 53-bit precision.
constexpr uint32_t FORWARD_LOW_100 = 0xb1b698f0;
constexpr uint32_t INVERSE_OUT_100 = 0x309d0d46;
constexpr uint32_t ODD_LOW_236 = 0xb293bf96;

// suppress_detail and the column filter need the work lines.
class KernelGolden : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(work_buffers_allocate()); }
  void TearDown() override { work_buffers_release(); }
};

TEST_F(KernelGolden, EveryBuildGivesTheSameBits) {
  const Outputs o = run_kernels();
  EXPECT_EQ(bits_of(o.forward[100]), FORWARD_LOW_100) << test::hex(o.forward[100]);
  EXPECT_EQ(bits_of(o.inverse[100]), INVERSE_OUT_100) << test::hex(o.inverse[100]);
  EXPECT_EQ(bits_of(o.odd_low[236]), ODD_LOW_236) << test::hex(o.odd_low[236]);

  const ExpectedHash expected[] = {
      {"dwt_forward", 0x6588024f938efad1},     {"dwt_inverse", 0xe3ef4d220f5e2104},
      {"dwt_odd_low", 0xb36afc2edc82bb09},     {"dwt_low_rebuild", 0xb164fb21ba69564c},
      {"suppress_detail", 0x2123d918022b0c58},
  };
  const std::vector<float>* outputs[] = {&o.forward, &o.inverse, &o.odd_low, &o.low_rebuild, &o.suppressed};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(hash_floats(*outputs[k]), expected[k].hash)
        << expected[k].kernel << ": 0x" << std::hex << hash_floats(*outputs[k]);
  }

  // The suppression input is only worth its hash if it has runs that go and runs that stay.
  const std::vector<float> entry = golden_suppress_line();
  int zeroed = 0;
  for (uint32_t i = HALF_LEN; i < COLUMN_LEN; ++i) zeroed += o.suppressed[i] == 0.0f && entry[i] != 0.0f;
  EXPECT_GT(zeroed, 20);
  EXPECT_LT(zeroed, 200);
}

TEST_F(KernelGolden, ColumnFilterGivesTheSameBits) {
  const auto [hash, replaced] = column_filter_hash();
  EXPECT_EQ(hash, 0x4e208480330b666du) << "0x" << std::hex << hash;
  EXPECT_GT(replaced, 200) << "too few pixels take their candidate for the hash to mean much";
}

#if defined(__i386__)
TEST(X87Precision, HostStartsAtExtendedPrecision) {
  EXPECT_EQ(control_word_at_start & PRECISION_MASK, PRECISION_64_BITS)
      << "control word at start 0x" << std::hex << control_word_at_start;
}

// The start-up setting of the library ran after the host's and changed the precision alone.
TEST(X87Precision, LibrarySetsDoublePrecisionAtLoad) {
  EXPECT_EQ(read_control_word(), DOUBLE_PRECISION_CONTROL) << "0x" << std::hex << read_control_word();
}

// The golden bits depend on the precision: at 64 bits every crafted window rounds differently.
TEST_F(KernelGolden, ExtendedPrecisionChangesTheCraftedOutputs) {
  const uint16_t saved = read_control_word();
  load_control_word(EXTENDED_PRECISION_CONTROL);
  const Outputs o = run_kernels();
  load_control_word(saved);

  EXPECT_NE(bits_of(o.forward[100]), FORWARD_LOW_100);
  EXPECT_NE(bits_of(o.inverse[100]), INVERSE_OUT_100);
  EXPECT_NE(bits_of(o.odd_low[236]), ODD_LOW_236);
}
#endif

}  // namespace
