// Stripes of columns filtered on threads of their own, each with its own work buffers, make the frame
// that one column_filter call makes, bit for bit: at stripe edges, at the first and last columns, for
// odd widths and short frames, with every kernel variant this processor runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "simd/cpu_detect.h"

namespace {

struct StripeCase {
  const char* name;
  int32_t w, h, max_w;
  std::vector<int32_t> cuts;  // stripe edges inside 0..w
};

const StripeCase STRIPE_CASES[] = {
    {"FullFrameInStripesOf16", 720, 480, 720, {49, 97, 145, 193, 241, 289, 337, 385, 433, 481, 529, 577, 625, 673}},
    {"FullFrameUnevenStripes", 720, 480, 720, {1, 2, 3, 300, 718, 719}},
    {"OddWidthShortFrame", 705, 31, 720, {100, 101, 704}},
    {"NarrowFrame", 16, 2, 16, {1, 8, 15}},
    {"SeventeenColumns", 17, 9, 32, {16}},
    {"TwoColumns", 2, 480, 16, {1}},
    {"OneColumnPerStripe", 5, 9, 16, {1, 2, 3, 4}},
};

std::vector<PIXEL_YC> random_image(std::mt19937& rng, int32_t max_w, int32_t h) {
  // Luma near a level with dots of a few tens and the odd large step, so that many pixels pass both
  // tests and take their candidates.
  std::uniform_int_distribution<int> dot(-80, 80), chroma(-2048, 2048), step(0, 40);
  std::vector<PIXEL_YC> image(static_cast<size_t>(max_w) * h);
  for (PIXEL_YC& p : image) {
    p.y = static_cast<int16_t>(1500 + dot(rng) + (step(rng) == 0 ? 1200 : 0));
    p.cb = static_cast<int16_t>(chroma(rng));
    p.cr = static_cast<int16_t>(chroma(rng));
  }
  return image;
}

class ColumnStripes : public ::testing::TestWithParam<StripeCase> {};

TEST_P(ColumnStripes, OnThreadsOfTheirOwnMakeTheWholeFramesColumns) {
  const StripeCase& c = GetParam();
  std::mt19937 rng(20261221u);
  std::vector<PIXEL_YC> edit = random_image(rng, c.max_w, c.h);
  const std::vector<PIXEL_YC> prev = random_image(rng, c.max_w, c.h);
  const std::vector<PIXEL_YC> next = random_image(rng, c.max_w, c.h);
  const PIXEL_YC unwritten{-1, 0x7777, -0x7777};

  ASSERT_TRUE(work_buffers_allocate());
  for (int32_t variant : {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE}) {
    if (!variant_runs_here(variant)) continue;
    SCOPED_TRACE(variant_name(variant));
    auto frame_record = [&](std::vector<PIXEL_YC>& temp) {
      FILTER_PROC_INFO info{};
      info.ycp_edit = edit.data();
      info.ycp_temp = temp.data();
      info.w = c.w;
      info.h = c.h;
      info.max_w = c.max_w;
      info.max_h = c.h;
      return info;
    };
    std::vector<PIXEL_YC> whole(edit.size(), unwritten);
    const FILTER_PROC_INFO whole_info = frame_record(whole);
    column_filter(variant, &whole_info, prev.data(), next.data(), 20, 20);

    std::vector<PIXEL_YC> striped(edit.size(), unwritten);
    const FILTER_PROC_INFO striped_info = frame_record(striped);
    std::vector<int32_t> edges{0};
    edges.insert(edges.end(), c.cuts.begin(), c.cuts.end());
    edges.push_back(c.w);
    std::vector<std::thread> threads;
    bool allocated[64] = {};
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      threads.emplace_back([&, i] {
        allocated[i] = work_buffers_allocate();
        if (!allocated[i]) return;
        column_filter_stripe(variant, &striped_info, prev.data(), next.data(), 20, 20, edges[i], edges[i + 1]);
        work_buffers_release();
      });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i + 1 < edges.size(); ++i) ASSERT_TRUE(allocated[i]) << "stripe " << i;

    int replaced = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      const PIXEL_YC& a = whole[i];
      const PIXEL_YC& b = striped[i];
      ASSERT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr)
          << "row " << i / c.max_w << ", column " << i % c.max_w << ": y " << b.y << " in stripes, " << a.y
          << " in one call";
      replaced += a.y != edit[i].y && !(a.y == unwritten.y && a.cb == unwritten.cb);
    }
    if (c.w > 2) {
      EXPECT_GT(replaced, 0) << "the frame must have replaced pixels to compare";
    }
  }
  work_buffers_release();
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnStripes, ::testing::ValuesIn(STRIPE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
