// The plug-in as the editor runs it, on a processor where the 3DNow! kernels are the ones to use:
// the start-up selection chooses them, and every frame comes out as column_filter computes it with
// them, not with the x87 kernels.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "host/stand_in_host.h"
#include "simd/cpu_detect.h"
#include "tests/common/run_column_filter.h"
#include "tests/threednow/has_3dnow.h"

namespace {

constexpr int32_t W = 64;
constexpr int32_t H = 48;
constexpr int32_t FRAMES = 3;

using Image = std::vector<PIXEL_YC>;

bool has_sse() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx >> 25) & 1u;
}

// Dot crawl over a gradient, inverted from frame to frame, so that most pixels take their candidate.
Image clip_frame(int32_t n) {
  Image image(static_cast<size_t>(W) * H);
  for (int32_t r = 0; r < H; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      const int32_t dots = (r + c + 2 * n) % 4 < 2 ? 60 : -60;
      const int16_t y = static_cast<int16_t>(800 + 7 * r + 3 * c + dots);
      image[static_cast<size_t>(r) * W + c] = PIXEL_YC{y, static_cast<int16_t>(c), static_cast<int16_t>(-r)};
    }
  }
  return image;
}

// The plug-in's output for every frame of the clip, and the variant its start selected.
std::vector<Image> run_plugin(int32_t* selected) {
  host::StandInHost host(host::PluginModule::linked(), W, H, W, H);
  EXPECT_TRUE(host.start());
  *selected = cpu_variant;
  std::vector<Image> outputs;
  auto drain = [&] {
    while (host.can_process()) {
      const PIXEL_YC* output = nullptr;
      EXPECT_EQ(host.process(&output), 1);
      outputs.emplace_back(output, output + static_cast<size_t>(W) * H);
    }
  };
  for (int32_t n = 0; n < FRAMES; ++n) {
    const Image frame = clip_frame(n);
    std::copy(frame.begin(), frame.end(), host.input_slot());
    host.push_input();
    drain();
  }
  host.end_input();
  drain();
  EXPECT_TRUE(host.stop());
  return outputs;
}

// Frame n filtered directly; at either end of the clip the one neighbour stands in for both.
Image filtered_directly(int32_t variant, int32_t n) {
  const Image current = clip_frame(n);
  const Image prev = clip_frame(n > 0 ? n - 1 : n + 1);
  const Image next = clip_frame(n + 1 < FRAMES ? n + 1 : n - 1);
  Image edit = current;
  return test::run_column_filter(variant, {W, H, W, H}, edit.data(), prev.data(), next.data(), 50, 50);
}

size_t differing_luma(const Image& a, const Image& b) {
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i].y != b[i].y;
  return count;
}

class Plugin3DNow : public test::ThreeDNowTest {
 protected:
  void TearDown() override { request_variant(VARIANT_AUTOMATIC); }
};

TEST_F(Plugin3DNow, SelectedWhereThereIsNoSse) {
  if (has_sse()) GTEST_SKIP() << "this processor has SSE, which the selection prefers";
  int32_t selected = -1;
  run_plugin(&selected);
  EXPECT_EQ(selected, VARIANT_3DNOW) << variant_name(selected);
}

TEST_F(Plugin3DNow, FiltersFramesWithThe3DNowKernels) {
  // Where SSE would win, the tools' narrowing reaches the 3DNow! kernels through the same start.
  if (has_sse()) {
    ASSERT_TRUE(request_variant(VARIANT_3DNOW));
  }
  int32_t selected = -1;
  const std::vector<Image> outputs = run_plugin(&selected);
  ASSERT_EQ(selected, VARIANT_3DNOW) << variant_name(selected);
  ASSERT_EQ(outputs.size(), static_cast<size_t>(FRAMES));

  ASSERT_TRUE(work_buffers_allocate());
  for (int32_t n = 0; n < FRAMES; ++n) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const Image with_3dnow = filtered_directly(VARIANT_3DNOW, n);
    const Image with_fpu = filtered_directly(VARIANT_FPU, n);
    EXPECT_EQ(differing_luma(outputs[n], with_3dnow), 0u);
    EXPECT_GT(differing_luma(outputs[n], with_fpu), 0u) << "the x87 kernels give the same frame";
    EXPECT_GT(differing_luma(outputs[n], clip_frame(n)), 0u) << "nothing was filtered";
  }
  work_buffers_release();
}

}  // namespace
