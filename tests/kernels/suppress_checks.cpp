// The suppress_detail entry of kernel_table at every variant the processor runs: each band equals
// its kernel's exact model bit for bit, on random bands from the checker's seed and on the cases
// below, with the band, the scratch line0 and the broadcast slots each against a guard page; and
// the SSE kernel's block copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "filter/kernels.h"
#include "simd/stream_copy_blocks.h"
#include "tests/common/float_bits.h"
#include "tests/kernels/checker_options.h"
#include "tests/kernels/guarded_memory.h"
#include "tests/kernels/machine_state.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/random_columns.h"
#include "tests/kernels/suppress_models.h"
#include "tests/kernels/transform_runner.h"
#include "tests/kernels/variants.h"

namespace checker {
namespace {

using test::bits_of;
using test::from_bits;
using test::hex;

constexpr float A = 400.0f, B = 300.0f, C = 800.0f;  // the limits column_filter passes
constexpr uint32_t UNWRITTEN_BITS = 0x7fc0beef;

const float JUST_BELOW_400 = from_bits(0x43c7ffff);  // 399.99997
const float JUST_BELOW_500 = from_bits(0x43f9ffff);  // 499.99997, 399.99997 above 100

// Runs the entry on a line of a low band and `band`, with line0 and the broadcast slots pointing at
// guarded arrays of their own for the call. Checks what every call must leave: the low band as it
// was, line0[0..count-1] equal to the new band, and each slot four copies of its limit (or untouched,
// for a kernel that does not use them). Returns the new band. The entry is kernel_table's at the
// variant unless another kernel of that variant is given.
std::vector<float> run_suppress(int32_t variant, const std::vector<float>& band, float a, float b, float c,
                                Placement placement, const std::string& what, suppress_detail_fn kernel = nullptr) {
  const SuppressModel& model = suppress_model(variant);
  const uint32_t count = static_cast<uint32_t>(band.size());
  const Placement touching{placement.at_start, 0};
  const Placement line_placement = model.aligned ? touching : placement;

  RandomBits bits(case_seed(count, 17));
  const std::vector<float> low = random_column(bits, count, 1);
  GuardedArray line("line", 2 * count, line_placement);
  GuardedArray scratch("line0", count, touching);
  GuardedArray slot_a("broadcast slot a", 4, touching), slot_b("broadcast slot b", 4, touching),
      slot_c("broadcast slot c", 4, touching);
  std::memcpy(line.data(), low.data(), count * sizeof(float));
  std::memcpy(line.data() + count, band.data(), count * sizeof(float));
  GuardedArray* const slots[] = {&slot_a, &slot_b, &slot_c};
  for (uint32_t i = 0; i < count; ++i) scratch[i] = from_bits(UNWRITTEN_BITS);
  for (GuardedArray* slot : slots) {
    for (uint32_t i = 0; i < 4; ++i) (*slot)[i] = from_bits(UNWRITTEN_BITS);
  }

  float* const saved[] = {line0, broadcast_slot_a, broadcast_slot_b, broadcast_slot_c};
  line0 = scratch.data();
  broadcast_slot_a = slot_a.data();
  broadcast_slot_b = slot_b.data();
  broadcast_slot_c = slot_c.data();
  const std::string call = std::string("suppress_detail at variant ") + variant_label(variant) + " (" + model.kernel +
                           "), count = " + std::to_string(count) + ", " + what + ", arrays " +
                           placement_name(placement);
  const FloatingPointState before = floating_point_state();
  {
    const FaultContext context(call);
    (kernel != nullptr ? kernel : kernel_table.suppress_detail[variant])(count, line.data(), a, b, c);
  }
  EXPECT_TRUE(leaves_floating_point_state(before)) << call;
  line0 = saved[0];
  broadcast_slot_a = saved[1];
  broadcast_slot_b = saved[2];
  broadcast_slot_c = saved[3];

  const std::vector<float> out(line.data() + count, line.data() + 2 * count);
  EXPECT_TRUE(line.untouched_outside()) << call;
  EXPECT_EQ(std::memcmp(line.data(), low.data(), count * sizeof(float)), 0) << "low band changed: " << call;
  EXPECT_EQ(std::memcmp(scratch.data(), out.data(), count * sizeof(float)), 0)
      << "line0 differs from the new band: " << call;
  const float limits[] = {a, b, c};
  for (int s = 0; s < 3; ++s) {
    const uint32_t expected = model.fills_slots ? bits_of(limits[s]) : UNWRITTEN_BITS;
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(bits_of((*slots[s])[i]), expected) << slots[s]->name() << "[" << i << "]: " << call;
    }
  }
  return out;
}

// Bit-for-bit equality with the model; on failure the first differing position with both values in
// hex and the window of coefficients around it.
::testing::AssertionResult follows_model(const std::vector<float>& band, const std::vector<float>& expected,
                                         const std::vector<float>& actual) {
  for (size_t i = 0; i < band.size(); ++i) {
    if (bits_of(expected[i]) == bits_of(actual[i])) continue;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "first difference at D[" << i << "]: model " << hex(expected[i]) << ", kernel " << hex(actual[i])
            << "\n  entry values around it:";
    for (size_t j = i >= 4 ? i - 4 : 0; j <= i + 4 && j < band.size(); ++j) {
      failure << "\n  D[" << j << "] = " << hex(band[j]);
    }
    return failure;
  }
  return ::testing::AssertionSuccess();
}

// Mostly alternating, magnitudes from 1 to 450 around the limits, so that many windows come close to
// qualifying; `zero_percent` of the entries +0.0 or -0.0.
std::vector<float> random_band(RandomBits& bits, uint32_t count, uint32_t zero_percent) {
  std::vector<float> band(count);
  bool negative = false;
  for (float& v : band) {
    if (bits.below(100) < 85) negative = !negative;
    const float magnitude = static_cast<float>(1.0 + 449.0 * bits.below(1u << 24) / 16777216.0);
    v = negative ? -magnitude : magnitude;
    if (bits.below(100) < zero_percent) v = bits.coin() ? 0.0f : -0.0f;
  }
  return band;
}

std::set<uint32_t> zeroed_positions(const std::vector<float>& before, const std::vector<float>& after) {
  std::set<uint32_t> positions;
  for (uint32_t i = 0; i < before.size(); ++i) {
    if (bits_of(after[i]) != bits_of(before[i])) positions.insert(i);
  }
  return positions;
}

class SuppressEntry : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { require_variant(GetParam()); }
  int32_t variant() const { return GetParam(); }
  const SuppressModel& model() const { return suppress_model(variant()); }
};

// The SSE kernel also as the tool's engine has it, with the ordinary-store copy-back: the same bits,
// since only the kind of store differs.
TEST_P(SuppressEntry, FollowsItsModelOnRandomBands) {
  std::vector<std::pair<const char*, suppress_detail_fn>> kernels = {{"", nullptr}};
  if (variant() == VARIANT_SSE) {
    kernels = {{", streaming copy-back", nullptr}, {", ordinary copy-back", suppress_detail_sse_cached}};
  }
  for (const auto& [copy_back_name, kernel] : kernels) {
    uint32_t r = 0;
    for (uint32_t count : model().counts) {
      for (uint32_t zero_percent : {0u, 15u}) {
        for (uint32_t round = 0; round < 10; ++round, ++r) {
          RandomBits bits(case_seed(checker_seed(), 400, count, r));
          const std::vector<float> band = random_band(bits, count, zero_percent);
          const std::string what = "random band " + std::to_string(r) + " (" + std::to_string(zero_percent) +
                                   "% zeros, " + seed_note() + ")" + copy_back_name;
          const std::vector<float> out =
              run_suppress(variant(), band, A, B, C, PLACEMENTS[r % PLACEMENT_COUNT], what, kernel);
          EXPECT_TRUE(follows_model(band, model().suppress(band, A, B, C), out)) << model().kernel << ", " << what;
          if (::testing::Test::HasFailure()) break;
        }
      }
    }
  }
}

// Other limits, among them some that are not positive: no window is close then.
TEST_P(SuppressEntry, TakesItsLimitsFromTheArguments) {
  const float limits[][3] = {{150.0f, 450.0f, 300.0f}, {1e-30f, 1e30f, 1e30f},  {0.0f, 300.0f, 800.0f},
                             {-0.0f, 1e30f, 1e30f},    {-400.0f, 1e30f, 1e30f}, {1e30f, 1e30f, 1e30f}};
  uint32_t r = 0;
  for (const auto& l : limits) {
    for (uint32_t round = 0; round < 5; ++round, ++r) {
      RandomBits bits(case_seed(checker_seed(), 401, r));
      const std::vector<float> band = random_band(bits, HALF_LEN, 10);
      const std::string what = "limits " + std::to_string(l[0]) + ", " + std::to_string(l[1]) + ", " +
                               std::to_string(l[2]) + ", random band " + std::to_string(r) + " (" + seed_note() + ")";
      const std::vector<float> out = run_suppress(variant(), band, l[0], l[1], l[2], PLACEMENTS[r % 2], what);
      ASSERT_TRUE(follows_model(band, model().suppress(band, l[0], l[1], l[2]), out)) << model().kernel << ", " << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(fpu, SuppressEntry, ::testing::Values(VARIANT_FPU),
                         [](const auto& info) { return variant_label(info.param); });
INSTANTIATE_TEST_SUITE_P(sse, SuppressEntry, ::testing::Values(VARIANT_SSE),
                         [](const auto& info) { return variant_label(info.param); });
INSTANTIATE_TEST_SUITE_P(3dnow, SuppressEntry, ::testing::Values(VARIANT_3DNOW),
                         [](const auto& info) { return variant_label(info.param); });

// --- Cases whose zeroed positions are known ---------------------------------------------------------

// first, -first, first, ...: `length` values from `start` in a band of +0.0.
std::vector<float> alternating_run(uint32_t count, uint32_t start, uint32_t length, float first, float second) {
  std::vector<float> d(count, 0.0f);
  for (uint32_t i = 0; i < length; ++i) d[start + i] = i % 2 ? second : first;
  return d;
}
std::vector<float> alternating_run(uint32_t count, uint32_t start, uint32_t length, float first) {
  return alternating_run(count, start, length, first, -first);
}

std::vector<float> band_of(uint32_t count, std::vector<float> values) {
  values.resize(count, 0.0f);
  return values;
}

std::set<uint32_t> range(uint32_t first, uint32_t last) {
  std::set<uint32_t> s;
  for (uint32_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

std::set<uint32_t> join(std::set<uint32_t> a, const std::set<uint32_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

struct Expected {
  bool known;
  std::set<uint32_t> zeroed;
};
const Expected UNKNOWN{false, {}};
Expected zeroes(std::set<uint32_t> positions) { return {true, std::move(positions)}; }

// With a, b, c = 400, 300, 800. The scalar kernel lets every sign condition that involves a zero fail;
// the SSE kernel decides it by the zero's sign bit, so the +0.0 around a run counts as positive.
struct SuppressCase {
  std::string name;
  std::vector<float> band;
  Expected fpu, sse;
};

std::vector<SuppressCase> suppress_cases() {
  std::vector<SuppressCase> cases;
  // A run at 10..9+L: the forward test clears 10..5+L, the backward test 14..9+L.
  const std::set<uint32_t> fpu_by_length[] = {
      {}, {10, 14}, {10, 11, 14, 15}, join(range(10, 12), range(14, 16)), range(10, 17)};
  const std::set<uint32_t> sse_up[] = {
      {10}, {10, 14}, {10, 11, 12, 14, 15}, join(range(10, 12), range(14, 16)), range(10, 17)};
  const std::set<uint32_t> sse_down[] = {{13}, {10, 11, 13, 14}, {10, 11, 13, 14, 15}, range(10, 16), range(10, 17)};
  for (uint32_t length = 4; length <= 8; ++length) {
    cases.push_back({"run of " + std::to_string(length) + " from 100", alternating_run(240, 10, length, 100.0f),
                     zeroes(fpu_by_length[length - 4]), zeroes(sse_up[length - 4])});
    cases.push_back({"run of " + std::to_string(length) + " from -100", alternating_run(240, 10, length, -100.0f),
                     zeroes(fpu_by_length[length - 4]), zeroes(sse_down[length - 4])});
  }
  cases.push_back({"run of 12", alternating_run(240, 10, 12, 100.0f), zeroes(range(10, 21)), zeroes(range(10, 21))});

  // Every magnitude test is strict and compares the difference rounded to single precision.
  cases.push_back({"opposite signs of unequal magnitudes", alternating_run(240, 10, 8, 1.5f, -2.5f), UNKNOWN,
                   zeroes(range(10, 17))});
  cases.push_back(
      {"opposite signs far apart", alternating_run(240, 10, 8, 0.75f, -5.0f), UNKNOWN, zeroes(range(10, 17))});
  // Adjacent pairs of the run differ by 2m: below 800 for m = 399.99997, exactly 800 for 400.
  cases.push_back({"run just below 400", alternating_run(240, 10, 8, JUST_BELOW_400), zeroes(range(10, 17)),
                   zeroes(range(10, 17))});
  cases.push_back({"run of 400", alternating_run(240, 10, 8, 400.0f), zeroes({}), zeroes({})});
  // The limits themselves, at both ends of a band that every entry takes (the SSE entry needs 32
  // values), so that the first and the last four positions of either test meet them: each case is
  // the window from `start`, and its zeros lie there too. The +0.0 around the window never completes
  // one, whatever a kernel makes of its sign.
  struct LimitCase {
    const char* name;
    std::vector<float> window;
    std::set<uint32_t> zeroed;  // from the start of the window
  };
  const LimitCase limit_cases[] = {
      // |d4 - d0| against a: 400 fails, 399.99997 holds; 0.000001 - 400 rounds to -400.
      {"distance 4 at the limit", {100.0f, -100.0f, 100.0f, -100.0f, 500.0f}, {}},
      {"distance 4 below the limit", {100.0f, -100.0f, 100.0f, -100.0f, JUST_BELOW_500}, {0}},
      {"distance 4 rounds to the limit", {0.000001f, -1.0f, 1.0f, -1.0f, 400.0f}, {}},
      {"distance 4 below the limit from near zero", {0.000001f, -1.0f, 1.0f, -1.0f, JUST_BELOW_400}, {0}},
      // |d2 - d0| against b, in both tests.
      {"distance 2 at the limit", {100.0f, -100.0f, 400.0f, -100.0f, 100.0f}, {}},
      {"distance 2 below the limit", {100.0f, -100.0f, JUST_BELOW_400, -100.0f, 100.0f}, {0, 4}},
      // |d1 - d0| against c: position 0 meets its neighbour at 800, position 4 meets -100 at 400.
      {"adjacent at the limit", {300.0f, -500.0f, 300.0f, -100.0f, 300.0f}, {4}},
  };
  for (const LimitCase& l : limit_cases) {
    for (uint32_t start : {0u, 27u}) {
      std::vector<float> d(32, 0.0f);
      std::set<uint32_t> zeroed;
      for (size_t i = 0; i < l.window.size(); ++i) d[start + i] = l.window[i];
      for (uint32_t i : l.zeroed) zeroed.insert(start + i);
      const std::string name = std::string(l.name) + (start == 0 ? " at the start" : " at the end");
      cases.push_back({name, d, zeroes(zeroed), zeroes(zeroed)});
    }
  }

  // Zeros in a window.
  for (uint32_t at = 0; at < 5; ++at) {
    for (float zero : {0.0f, -0.0f}) {
      std::vector<float> d = alternating_run(8, 0, 5, 100.0f);
      d[at] = zero;
      cases.push_back({std::string(std::signbit(zero) ? "-0.0" : "+0.0") + " at " + std::to_string(at) + " of a window",
                       d, zeroes({}), UNKNOWN});
    }
  }
  cases.push_back(
      {"-0.0 in a window of 32", band_of(32, {100.0f, -0.0f, 100.0f, -100.0f, 100.0f}), zeroes({}), zeroes({0, 4})});
  cases.push_back(
      {"+0.0 in a window of 32", band_of(32, {100.0f, -100.0f, 100.0f, 0.0f, 100.0f}), zeroes({}), zeroes({})});
  cases.push_back({"a band of +0.0", std::vector<float>(240, 0.0f), zeroes({}), zeroes({})});
  cases.push_back({"a band of -0.0", std::vector<float>(240, -0.0f), zeroes({}), UNKNOWN});

  // Edges: the band is not periodic, nothing wraps around from one end to the other.
  cases.push_back({"run at the start", alternating_run(240, 0, 5, 100.0f), zeroes({0, 4}), UNKNOWN});
  cases.push_back(
      {"run of 12 at the start", alternating_run(240, 0, 12, 100.0f, -100.0f), UNKNOWN, zeroes(range(0, 11))});
  cases.push_back({"run at the end", alternating_run(240, 235, 5, 100.0f), zeroes({235, 239}), UNKNOWN});
  cases.push_back({"run of 12 at the end", alternating_run(240, 228, 12, 100.0f), UNKNOWN, zeroes(range(228, 239))});
  std::vector<float> across_the_end = alternating_run(240, 236, 4, -100.0f);
  across_the_end[0] = -100.0f;
  cases.push_back({"no wrap-around", across_the_end, zeroes({}), UNKNOWN});
  cases.push_back({"count 4 is left alone", alternating_run(4, 0, 4, 100.0f), zeroes({}), UNKNOWN});
  cases.push_back({"count 5", alternating_run(5, 0, 5, 100.0f), zeroes({0, 4}), UNKNOWN});
  cases.push_back({"count 6", alternating_run(6, 0, 6, -100.0f), zeroes({0, 1, 4, 5}), UNKNOWN});
  cases.push_back({"count 480", alternating_run(480, 470, 10, 100.0f), zeroes(range(470, 479)), UNKNOWN});
  return cases;
}

bool takes(const SuppressModel& model, uint32_t count) {
  for (uint32_t c : model.counts) {
    if (c == count) return true;
  }
  return count >= model.counts.front() && count <= model.counts.back() && (!model.aligned || count % 4 == 0);
}

using SuppressCases = SuppressEntry;

TEST_P(SuppressCases, ZeroExactlyTheKnownPositions) {
  const bool sse = std::strcmp(model().kernel, "suppress_detail_sse") == 0;
  int ran = 0;
  for (const SuppressCase& c : suppress_cases()) {
    const Expected& expected = sse ? c.sse : c.fpu;
    const uint32_t count = static_cast<uint32_t>(c.band.size());
    if (!takes(model(), count)) continue;
    SCOPED_TRACE(c.name + " (" + model().kernel + ")");
    for (Placement placement : {PLACEMENTS[0], PLACEMENTS[1]}) {
      const std::vector<float> out = run_suppress(variant(), c.band, A, B, C, placement, c.name);
      EXPECT_TRUE(follows_model(c.band, model().suppress(c.band, A, B, C), out));
      if (!expected.known) continue;
      EXPECT_EQ(zeroed_positions(c.band, out), expected.zeroed);
      for (uint32_t i : expected.zeroed) EXPECT_EQ(bits_of(out[i]), 0u) << "D[" << i << "] = " << hex(out[i]);
      ++ran;
    }
  }
  EXPECT_GT(ran, 0);
}

// The cases tell the two kernels apart, so an entry passes them only by running its own kernel; on
// bands without zeros the two agree bit for bit, since for non-zero values the sign bits say what
// the signs do.
TEST_P(SuppressCases, TellItsKernelFromTheOtherAndAgreeWithoutZeros) {
  const SuppressModel& other = suppress_model(variant() == VARIANT_SSE ? VARIANT_FPU : VARIANT_SSE);
  bool told = false;
  for (const SuppressCase& c : suppress_cases()) {
    const uint32_t count = static_cast<uint32_t>(c.band.size());
    if (!takes(model(), count) || !takes(other, count)) continue;
    told = told || zeroed_positions(model().suppress(c.band, A, B, C), other.suppress(c.band, A, B, C)).size() > 0;
  }
  EXPECT_TRUE(told) << "no case tells " << model().kernel << " from " << other.kernel;

  if (variant() == VARIANT_FPU) return;
  uint32_t cleared = 0;
  uint32_t r = 0;
  for (uint32_t count : model().counts) {
    for (uint32_t round = 0; round < 10; ++round, ++r) {
      RandomBits bits(case_seed(checker_seed(), 402, count, r));
      const std::vector<float> band = random_band(bits, count, 0);
      const std::string what = "random band without zeros " + std::to_string(r) + " (" + seed_note() + ")";
      const std::vector<float> out = run_suppress(variant(), band, A, B, C, PLACEMENTS[1], what);
      const std::vector<float> scalar = run_suppress(VARIANT_FPU, band, A, B, C, PLACEMENTS[1], what);
      ASSERT_TRUE(follows_model(band, scalar, out)) << "against the scalar entry, " << what;
      cleared += static_cast<uint32_t>(zeroed_positions(band, out).size());
    }
  }
  EXPECT_GT(cleared, 500u) << "the random bands should clear many positions";
}

INSTANTIATE_TEST_SUITE_P(fpu, SuppressCases, ::testing::Values(VARIANT_FPU),
                         [](const auto& info) { return variant_label(info.param); });
INSTANTIATE_TEST_SUITE_P(sse, SuppressCases, ::testing::Values(VARIANT_SSE),
                         [](const auto& info) { return variant_label(info.param); });
INSTANTIATE_TEST_SUITE_P(3dnow, SuppressCases, ::testing::Values(VARIANT_3DNOW),
                         [](const auto& info) { return variant_label(info.param); });

// --- The block copy of the SSE kernel -------------------------------------------------------------------

using StreamCopyBlocks = SuppressEntry;

// Whole blocks of 32 floats and nothing after the last of them, with stores that bypass the caches
// and with ordinary ones; both arrays begin on 16-byte boundaries, as the kernel requires.
TEST_P(StreamCopyBlocks, CopiesWholeBlocksOnly) {
  const std::pair<const char*, block_copy_fn> copies[] = {{"stream_copy_blocks", stream_copy_blocks},
                                                          {"cached_copy_blocks", cached_copy_blocks}};
  for (const auto& [name, copy] : copies) {
    for (uint32_t count : {32u, 33u, 63u, 64u, 95u, 240u, 480u}) {
      for (bool at_start : {true, false}) {
        if (!at_start && count % 4 != 0) continue;  // its end against the page would misalign its start
        SCOPED_TRACE(std::string(name) + ", count " + std::to_string(count) +
                     (at_start ? ", after a guard page" : ", before a guard page"));
        RandomBits bits(case_seed(checker_seed(), 403, count));
        const std::vector<float> values = random_column(bits, count, 2);
        GuardedArray src("src", count, {at_start, 0}), dst("dst", count, {at_start, 0});
        std::memcpy(src.data(), values.data(), count * sizeof(float));
        for (uint32_t i = 0; i < count; ++i) dst[i] = from_bits(UNWRITTEN_BITS);
        src.set_read_only(true);
        const FloatingPointState before = floating_point_state();
        {
          const FaultContext context(std::string(name) + ", count = " + std::to_string(count));
          copy(dst.data(), src.data(), count);
        }
        EXPECT_TRUE(leaves_floating_point_state(before));
        src.set_read_only(false);
        const uint32_t copied = count / 32 * 32;
        EXPECT_EQ(std::memcmp(dst.data(), values.data(), copied * sizeof(float)), 0);
        for (uint32_t i = copied; i < count; ++i) EXPECT_EQ(bits_of(dst[i]), UNWRITTEN_BITS) << "dst[" << i << "]";
        EXPECT_TRUE(dst.untouched_outside());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(sse, StreamCopyBlocks, ::testing::Values(VARIANT_SSE),
                         [](const auto& info) { return variant_label(info.param); });

}  // namespace
}  // namespace checker
