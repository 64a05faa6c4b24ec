#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "tests/common/float_bits.h"
#include "tests/sse/sse_support.h"

namespace {

using test::bits_of;
using test::from_bits;
using test::hex;

constexpr float A = 400.0f, B = 300.0f, C = 800.0f;
const float MARKER = from_bits(0x7fc0beef);

// The band under test lies in a guarded line of its own, 16-byte aligned, since line0 is the kernel's
// scratch; the work lines around it are filled with a marker so that a stray write shows.
class SuppressDetailSse : public sse_test::SseTest {
 protected:
  void SetUp() override {
    sse_test::SseTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(work_buffers_allocate());
  }
  void TearDown() override { work_buffers_release(); }

  // Runs suppress_detail_sse (or the scalar kernel) on `band` and returns the new band. Checks what
  // every call must leave: the low band and everything outside the kernel's areas untouched,
  // line0[0..count-1] equal to the new band, each slot four copies of its limit.
  std::vector<float> suppress(const std::vector<float>& band, bool sse = true, float a = A, float b = B,
                              float c = C) {
    const uint32_t count = static_cast<uint32_t>(band.size());
    test::GuardedFloats line(2 * count);
    const std::vector<float> low = test::random_floats(count, count, -500.0f, 500.0f);
    for (uint32_t i = 0; i < count; ++i) {
      line[i] = low[i];
      line[count + i] = band[i];
    }
    for (uint32_t i = 0; i < 3 * COLUMN_LEN; ++i) line0[i] = MARKER;
    float* const slots[] = {broadcast_slot_a, broadcast_slot_b, broadcast_slot_c};
    for (float* slot : slots) {
      for (int i = 0; i < 4; ++i) slot[i] = MARKER;
    }

    (sse ? suppress_detail_sse : suppress_detail_fpu)(count, line.data(), a, b, c);

    const std::vector<float> out(line.data() + count, line.data() + 2 * count);
    EXPECT_TRUE(line.guards_intact());
    EXPECT_TRUE(test::same_bits(low.data(), line.data(), count)) << "low band";
    EXPECT_TRUE(test::same_bits(out.data(), line0, count)) << "line0 against the new band";
    for (uint32_t i = count; i < 3 * COLUMN_LEN; ++i) {
      EXPECT_EQ(bits_of(line0[i]), bits_of(MARKER)) << "work line element " << i;
    }
    if (sse) {
      const float limits[] = {a, b, c};
      for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bits_of(slots[s][i]), bits_of(limits[s])) << "slot " << s;
      }
    }
    return out;
  }

  // The positions that became +0.0, after checking that every other entry kept its bits.
  static std::set<uint32_t> zeroed(const std::vector<float>& before, const std::vector<float>& after) {
    std::set<uint32_t> positions;
    for (uint32_t i = 0; i < before.size(); ++i) {
      if (bits_of(after[i]) == bits_of(before[i])) continue;
      EXPECT_EQ(bits_of(after[i]), 0u) << "position " << i << " changed to " << hex(after[i]);
      positions.insert(i);
    }
    return positions;
  }
};

std::set<uint32_t> range(uint32_t first, uint32_t last) {
  std::set<uint32_t> s;
  for (uint32_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

std::set<uint32_t> join(std::set<uint32_t> a, const std::set<uint32_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A band of +0.0 with an alternating run of `length` values starting at `start`.
std::vector<float> band_with_run(uint32_t count, uint32_t start, uint32_t length, float first, float second) {
  std::vector<float> band(count, 0.0f);
  for (uint32_t i = 0; i < length; ++i) band[start + i] = i % 2 == 0 ? first : second;
  return band;
}

// The +0.0 entries around a run count as positive, so a run that starts positive and one that starts
// negative lose different positions; the scalar kernel, for which a zero has no sign, treats both
// alike.
TEST_F(SuppressDetailSse, ShortRunsInBothSigns) {
  struct Case {
    uint32_t length;
    bool starts_negative;
    std::set<uint32_t> sse, fpu;
  };
  const Case cases[] = {
      {4, false, {10}, {}},
      {5, false, {10, 14}, {10, 14}},
      {6, false, {10, 11, 12, 14, 15}, {10, 11, 14, 15}},
      {7, false, join(range(10, 12), range(14, 16)), join(range(10, 12), range(14, 16))},
      {8, false, range(10, 17), range(10, 17)},
      {4, true, {13}, {}},
      {5, true, {10, 11, 13, 14}, {10, 14}},
      {6, true, {10, 11, 13, 14, 15}, {10, 11, 14, 15}},
      {7, true, range(10, 16), join(range(10, 12), range(14, 16))},
      {8, true, range(10, 17), range(10, 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + (c.starts_negative ? ", from -100" : ", from 100"));
    const float first = c.starts_negative ? -100.0f : 100.0f;
    const std::vector<float> band = band_with_run(HALF_LEN, 10, c.length, first, -first);
    EXPECT_EQ(zeroed(band, suppress(band)), c.sse);
    EXPECT_EQ(zeroed(band, suppress(band, false)), c.fpu) << "scalar kernel";
  }
}

TEST_F(SuppressDetailSse, LimitsAndMagnitudes) {
  struct Case {
    const char* name;
    std::vector<float> band;
    std::set<uint32_t> expect;
  };
  const float just_below = from_bits(0x43c7ffff);  // 399.99997
  const Case cases[] = {
      {"opposite signs of unequal magnitudes", band_with_run(HALF_LEN, 10, 8, 1.5f, -2.5f), range(10, 17)},
      {"opposite signs, far apart", band_with_run(HALF_LEN, 10, 8, 0.75f, -5.0f), range(10, 17)},
      {"just below the adjacent limit", band_with_run(HALF_LEN, 10, 8, just_below, -just_below),
       range(10, 17)},
      {"adjacent pairs exactly at the limit", band_with_run(HALF_LEN, 10, 8, 400.0f, -400.0f), {}},
      {"a run at the end of the band", band_with_run(HALF_LEN, 228, 12, 100.0f, -100.0f), range(228, 239)},
      {"a run at the start of the band", band_with_run(HALF_LEN, 0, 12, 100.0f, -100.0f), range(0, 11)},
      {"a band of +0.0", std::vector<float>(HALF_LEN, 0.0f), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zeroed(c.band, suppress(c.band)), c.expect);
  }
}

// A zero takes part in a sign condition by its sign bit: -0.0 is negative, +0.0 positive.
TEST_F(SuppressDetailSse, ZerosCountByTheirSignBit) {
  std::vector<float> band(32, 0.0f);
  band[0] = 100.0f;
  band[1] = -0.0f;
  band[2] = 100.0f;
  band[3] = -100.0f;
  band[4] = 100.0f;
  EXPECT_EQ(zeroed(band, suppress(band)), (std::set<uint32_t>{0, 4}));
  EXPECT_EQ(zeroed(band, suppress(band, false)), std::set<uint32_t>{}) << "scalar kernel";

  band[1] = -100.0f;
  band[3] = 0.0f;
  EXPECT_EQ(zeroed(band, suppress(band)), std::set<uint32_t>{});
}

// The same decisions, made lane by lane in scalar code: signs by their sign bits, differences
// rounded to single precision, strict comparisons.
std::vector<float> suppress_by_sign_bits(const std::vector<float>& d, float a, float b, float c) {
  auto distance = [](float p, float q) {
    volatile float difference = p - q;  // through memory: x87 registers hold more
    return std::fabs(static_cast<float>(difference));
  };
  auto same = [](float p, float q) { return std::signbit(p) == std::signbit(q); };
  auto holds = [&](float p0, float p1, float p2, float p3, float p4) {
    return same(p0, p4) && distance(p4, p0) < a && same(p0, p2) && distance(p2, p0) < b && !same(p0, p1) &&
           distance(p1, p0) < c && !same(p0, p3);
  };
  const uint32_t count = static_cast<uint32_t>(d.size());
  std::vector<float> out = d;
  for (uint32_t p = 0; p + 4 < count; ++p) {
    if (holds(d[p], d[p + 1], d[p + 2], d[p + 3], d[p + 4])) out[p] = 0.0f;
  }
  for (uint32_t p = 4; p < count; ++p) {
    if (holds(d[p], d[p - 1], d[p - 2], d[p - 3], d[p - 4])) out[p] = 0.0f;
  }
  return out;
}

// Bands that alternate most of the time, with values around the limits, so that many windows come
// close to qualifying. With `zero_share` > 0 some entries are +0.0 or -0.0.
std::vector<float> random_band(uint32_t count, uint32_t seed, double zero_share) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> magnitude(1.0f, 450.0f);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> band(count);
  bool negative = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (unit(engine) < 0.85) negative = !negative;
    band[i] = negative ? -magnitude(engine) : magnitude(engine);
    if (unit(engine) < zero_share) band[i] = unit(engine) < 0.5 ? 0.0f : -0.0f;
  }
  return band;
}

const uint32_t COUNTS[] = {32, 36, 60, 64, 100, 240, 480};

// Without zeros, sign bits and exact signs agree, so the two kernels must agree bit for bit.
TEST_F(SuppressDetailSse, EqualsTheScalarKernelOnBandsWithoutZeros) {
  uint32_t cleared = 0;
  for (uint32_t count : COUNTS) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      const std::vector<float> band = random_band(count, seed * 1000 + count, 0.0);
      const std::vector<float> sse = suppress(band);
      const std::vector<float> fpu = suppress(band, false);
      ASSERT_TRUE(test::same_bits(fpu.data(), sse.data(), count)) << "count " << count << ", seed " << seed;
      cleared += static_cast<uint32_t>(zeroed(band, sse).size());
    }
  }
  EXPECT_GT(cleared, 500u) << "the random bands should clear many positions";
}

TEST_F(SuppressDetailSse, DecidesZerosBySignBitOnRandomBands) {
  for (uint32_t count : COUNTS) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      const std::vector<float> band = random_band(count, seed * 1000 + count + 7, 0.15);
      const std::vector<float> expected = suppress_by_sign_bits(band, A, B, C);
      const std::vector<float> sse = suppress(band);
      ASSERT_TRUE(test::same_bits(expected.data(), sse.data(), count))
          << "count " << count << ", seed " << seed;
    }
  }
}

// Other limits, among them some that are not positive: no window can be close then.
TEST_F(SuppressDetailSse, TakesItsLimitsFromTheArguments) {
  const float limits[][3] = {{400.0f, 300.0f, 800.0f}, {150.0f, 450.0f, 300.0f}, {1e-30f, 1e30f, 1e30f},
                             {0.0f, 300.0f, 800.0f},   {-0.0f, 1e30f, 1e30f},    {-400.0f, 1e30f, 1e30f}};
  for (const auto& l : limits) {
    SCOPED_TRACE(std::to_string(l[0]) + ", " + std::to_string(l[1]) + ", " + std::to_string(l[2]));
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      const std::vector<float> band = random_band(HALF_LEN, seed + 77, 0.1);
      const std::vector<float> expected = suppress_by_sign_bits(band, l[0], l[1], l[2]);
      const std::vector<float> sse = suppress(band, true, l[0], l[1], l[2]);
      ASSERT_TRUE(test::same_bits(expected.data(), sse.data(), HALF_LEN)) << "seed " << seed;
    }
  }
}

TEST_F(SuppressDetailSse, LeavesTheX87StackEmpty) {
  suppress(random_band(HALF_LEN, 3, 0.0));
  unsigned char environment[28];
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
  EXPECT_EQ(environment[8] | (environment[9] << 8), 0xffff);
}

// Whole blocks of 32 floats and nothing after the last of them.
TEST_F(SuppressDetailSse, StreamCopyBlocksCopiesWholeBlocksOnly) {
  for (uint32_t count : {32u, 33u, 63u, 64u, 95u, 240u, 480u}) {
    SCOPED_TRACE("count " + std::to_string(count));
    const std::vector<float> values = test::random_floats(count, count, -1000.0f, 1000.0f);
    test::GuardedFloats src(count), dst(count, MARKER);
    for (uint32_t i = 0; i < count; ++i) src[i] = values[i];
    stream_copy_blocks(dst.data(), src.data(), count);
    const uint32_t copied = count / 32 * 32;
    EXPECT_TRUE(test::same_bits(values.data(), dst.data(), copied));
    for (uint32_t i = copied; i < count; ++i) EXPECT_EQ(bits_of(dst[i]), bits_of(MARKER)) << "element " << i;
    EXPECT_TRUE(dst.guards_intact());
    EXPECT_TRUE(src.guards_intact());
  }
}

}  // namespace
