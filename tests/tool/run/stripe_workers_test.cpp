// A frame filtered by the stripe workers equals one column_filter call over it, bit for bit, for
// every thread count, every kernel variant this processor runs and frame sizes whose stripes end
// off the 16-column grid; and the workers go on to the next frame with nothing left of the last.
#include "tool/run/stripe_workers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "simd/cpu_detect.h"

namespace {

struct Size {
  int32_t w, h, max_w;
};

std::vector<PIXEL_YC> dotted(std::mt19937& rng, const Size& s) {
  std::uniform_int_distribution<int> dot(-90, 90), chroma(-2048, 2048);
  std::vector<PIXEL_YC> image(static_cast<size_t>(s.max_w) * s.h);
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = PIXEL_YC{static_cast<int16_t>(1200 + dot(rng) + static_cast<int>(i % 97) * 3),
                        static_cast<int16_t>(chroma(rng)), static_cast<int16_t>(chroma(rng))};
  }
  return image;
}

FILTER_PROC_INFO frame(const Size& s, std::vector<PIXEL_YC>& edit, std::vector<PIXEL_YC>& temp) {
  FILTER_PROC_INFO info{};
  info.ycp_edit = edit.data();
  info.ycp_temp = temp.data();
  info.w = s.w;
  info.h = s.h;
  info.max_w = s.max_w;
  info.max_h = s.h;
  return info;
}

TEST(StripeWorkers, FilterEveryFrameAsOneColumnFilterCallDoes) {
  const Size sizes[] = {{720, 480, 720}, {704, 2, 720}, {48, 17, 48}, {16, 480, 16}, {2, 4, 16}};
  std::mt19937 rng(7u);
  for (int32_t variant : {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE}) {
    if (!variant_runs_here(variant)) continue;
    for (int threads : {1, 2, 3, 8, 15}) {
      SCOPED_TRACE(std::string(variant_name(variant)) + ", " + std::to_string(threads) + " threads");
      tool::StripeWorkers workers(threads, variant);
      EXPECT_EQ(workers.threads(), threads);
      for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        std::vector<PIXEL_YC> edit = dotted(rng, s);
        const std::vector<PIXEL_YC> prev = dotted(rng, s);
        const std::vector<PIXEL_YC> next = dotted(rng, s);
        std::vector<PIXEL_YC> expected(edit.size(), PIXEL_YC{-1, -1, -1});
        std::vector<PIXEL_YC> got = expected;
        const FILTER_PROC_INFO expected_info = frame(s, edit, expected);
        column_filter(variant, &expected_info, prev.data(), next.data(), 30, 30);
        const FILTER_PROC_INFO got_info = frame(s, edit, got);
        workers.filter(got_info, prev.data(), next.data(), 30, 30);
        for (size_t i = 0; i < got.size(); ++i) {
          ASSERT_TRUE(got[i].y == expected[i].y && got[i].cb == expected[i].cb && got[i].cr == expected[i].cr)
              << "row " << i / s.max_w << ", column " << i % s.max_w << ": y " << got[i].y << ", one call "
              << expected[i].y;
        }
      }
    }
  }
}

}  // namespace
