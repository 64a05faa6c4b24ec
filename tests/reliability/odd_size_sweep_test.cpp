// Every awkward frame size through func_proc, in host images that are heap blocks of exactly the image
// area with nothing around them, so that a sanitizer build sees any read or write past an image, and
// with ycp_temp full of a marker, so that a write outside the processed rectangle shows.
//
// Each size runs in two image areas: exactly the rounded frame (the tightest area a host can give),
// and the largest, 720 x 480. The pictures depend only on the pixel position, never on the row
// pitch, so both areas must produce the same processed rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "plugin/plugin.h"
#include "simd/cpu_detect.h"
#include "tests/plugin/counting_heap.h"
#include "tests/plugin/fake_host.h"

namespace reliability {
namespace {

using test::UNWRITTEN;

constexpr int32_t WIDTHS[] = {1, 2, 15, 16, 17, 704, 705, 719, 720, 721};
constexpr int32_t HEIGHTS[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 239, 240, 241, 478, 479, 480, 481};

constexpr int32_t LARGEST_W = 720;
constexpr int32_t LARGEST_H = 480;

// Low thresholds, so that nearly every pixel takes its candidate and the write-back runs everywhere.
constexpr int32_t LOW_THRESHOLD = 5;

// A clip of three frames: the first, the middle and the last each take their own neighbour path.
constexpr int32_t CLIP_FRAMES = 3;

int32_t round_up(int32_t value, int32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

bool same_pixel(const PIXEL_YC& a, const PIXEL_YC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// One host image: a heap block of exactly max_w x max_h pixels.
class Image {
 public:
  Image(int32_t max_w, int32_t max_h)
      : size_(static_cast<size_t>(max_w) * static_cast<size_t>(max_h)), pixels_(new PIXEL_YC[size_]) {}
  PIXEL_YC* data() { return pixels_.get(); }
  const PIXEL_YC* data() const { return pixels_.get(); }
  size_t size() const { return size_; }
  PIXEL_YC* begin() { return data(); }
  PIXEL_YC* end() { return data() + size_; }
  const PIXEL_YC* begin() const { return data(); }
  const PIXEL_YC* end() const { return data() + size_; }

 private:
  size_t size_;
  std::unique_ptr<PIXEL_YC[]> pixels_;
};

// The editor's side for one image area: the cached clip, ycp_edit and ycp_temp, each its own block.
// The middle frame's luma is raised, so that every frame differs from a neighbour it is compared with.
class TightHost {
 public:
  TightHost(int32_t max_w, int32_t max_h) : max_w_(max_w), max_h_(max_h), edit_(max_w, max_h), temp_(max_w, max_h) {
    for (int32_t n = 0; n < CLIP_FRAMES; ++n) {
      const std::vector<PIXEL_YC> picture = test::dotted_image(max_w, max_h, n == 1);
      frames_.emplace_back(max_w, max_h);
      std::copy(picture.begin(), picture.end(), frames_.back().begin());
    }
    exfunc_.set_ycp_filtering_cache_size = set_cache_size;
    exfunc_.get_ycp_filtering_cache = get_cache;
    filter_.track = track_;
    filter_.exfunc = &exfunc_;
    active_ = this;
  }
  ~TightHost() { active_ = nullptr; }
  TightHost(const TightHost&) = delete;
  TightHost& operator=(const TightHost&) = delete;

  int32_t process(int32_t frame, int32_t w, int32_t h) {
    const Image& input = frames_[static_cast<size_t>(frame)];
    std::copy(input.begin(), input.end(), edit_.begin());
    std::fill(temp_.begin(), temp_.end(), UNWRITTEN);
    info = FILTER_PROC_INFO{};
    info.ycp_edit = edit_.data();
    info.ycp_temp = temp_.data();
    info.w = w;
    info.h = h;
    info.max_w = max_w_;
    info.max_h = max_h_;
    info.frame = frame;
    info.frame_n = CLIP_FRAMES;
    info.editp = &editp_;
    service_calls = 0;
    return func_proc(&filter_, &info);
  }

  const Image& input(int32_t frame) const { return frames_[static_cast<size_t>(frame)]; }
  const Image& edit() const { return edit_; }
  const Image& temp() const { return temp_; }
  int32_t max_w() const { return max_w_; }
  int32_t max_h() const { return max_h_; }

  FILTER_PROC_INFO info{};
  int service_calls = 0;

 private:
  // One host exists at a time; the services find it here.
  static int32_t set_cache_size(FILTER*, int32_t, int32_t, int32_t, int32_t) {
    ++active_->service_calls;
    return 1;
  }
  static PIXEL_YC* get_cache(FILTER*, void*, int32_t n) {
    TightHost& host = *active_;
    ++host.service_calls;
    if (n < 0 || n >= CLIP_FRAMES) return nullptr;
    return host.frames_[static_cast<size_t>(n)].data();
  }

  int32_t max_w_;
  int32_t max_h_;
  std::vector<Image> frames_;
  Image edit_;
  Image temp_;
  int32_t track_[2] = {LOW_THRESHOLD, LOW_THRESHOLD};
  int editp_ = 0;
  EXFUNC exfunc_{};
  FILTER filter_{};
  static inline TightHost* active_ = nullptr;
};

// The processed rectangle: in the top-left pw x ph pixels every pixel is written and keeps its
// chroma; beyond it nothing is written.
::testing::AssertionResult written_exactly(const TightHost& host, int32_t frame, int32_t pw, int32_t ph) {
  const PIXEL_YC* out = host.temp().data();
  const PIXEL_YC* in = host.input(frame).data();
  for (int32_t r = 0; r < host.max_h(); ++r) {
    for (int32_t c = 0; c < host.max_w(); ++c) {
      const size_t at = static_cast<size_t>(r) * host.max_w() + c;
      const bool inside = r < ph && c < pw;
      if (!inside && !same_pixel(out[at], UNWRITTEN)) {
        return ::testing::AssertionFailure() << "row " << r << ", column " << c << " written outside the " << pw << "x"
                                             << ph << " processed rectangle";
      }
      if (inside && (out[at].cb != in[at].cb || out[at].cr != in[at].cr)) {
        return ::testing::AssertionFailure() << "row " << r << ", column " << c << ": chroma (" << out[at].cb << ", "
                                             << out[at].cr << ") instead of (" << in[at].cb << ", " << in[at].cr << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The top-left pw x ph pixels of the two hosts' results agree.
::testing::AssertionResult same_rectangle(const TightHost& a, const TightHost& b, int32_t pw, int32_t ph) {
  for (int32_t r = 0; r < ph; ++r) {
    for (int32_t c = 0; c < pw; ++c) {
      const PIXEL_YC& pa = a.temp().data()[static_cast<size_t>(r) * a.max_w() + c];
      const PIXEL_YC& pb = b.temp().data()[static_cast<size_t>(r) * b.max_w() + c];
      if (!same_pixel(pa, pb)) {
        return ::testing::AssertionFailure()
               << "row " << r << ", column " << c << ": y " << pa.y << " in the " << a.max_w() << "x" << a.max_h()
               << " area, " << pb.y << " in the " << b.max_w() << "x" << b.max_h() << " area";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct FrameSize {
  int32_t w, h;
};

std::vector<FrameSize> all_sizes() {
  std::vector<FrameSize> sizes;
  for (int32_t w : WIDTHS) {
    for (int32_t h : HEIGHTS) sizes.push_back({w, h});
  }
  return sizes;
}

std::vector<int32_t> variants_that_run_here() {
  std::vector<int32_t> variants;
  for (int32_t v = 0; v < VARIANT_COUNT; ++v) {
    if (variant_runs_here(v)) variants.push_back(v);
  }
  return variants;
}

bool within_limits(const FrameSize& size) { return size.w <= LARGEST_W && size.h <= LARGEST_H; }

class OddSize : public ::testing::TestWithParam<FrameSize> {
 protected:
  void TearDown() override {
    func_exit(nullptr);
    request_variant(VARIANT_AUTOMATIC);
    EXPECT_EQ(heap.outstanding(), 0u);
    EXPECT_EQ(heap.foreign_releases(), 0);
  }

  // Every frame of the clip with every kernel variant this processor runs, in both areas.
  void expect_processed(const FrameSize& size, TightHost& tight, TightHost& largest) {
    const int32_t pw = round_up(size.w, 16);
    const int32_t ph = round_up(size.h, 2);
    for (int32_t variant : variants_that_run_here()) {
      SCOPED_TRACE(std::string("kernels ") + variant_name(variant));
      ASSERT_TRUE(request_variant(variant));
      ASSERT_EQ(func_init(nullptr), 1);
      int replaced = 0;  // pixels that took their candidate, over the clip and both areas
      for (int32_t frame = 0; frame < CLIP_FRAMES; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        for (TightHost* host : {&tight, &largest}) {
          SCOPED_TRACE("image area " + std::to_string(host->max_w()) + "x" + std::to_string(host->max_h()));
          ASSERT_EQ(host->process(frame, size.w, size.h), 1);
          EXPECT_EQ(host->info.w, size.w);
          EXPECT_EQ(host->info.h, size.h);
          ASSERT_EQ(host->info.ycp_edit, host->temp().data()) << "the frame was not filtered";
          EXPECT_TRUE(std::equal(host->edit().begin(), host->edit().end(), host->input(frame).begin(), same_pixel))
              << "the filter wrote into its input";
          ASSERT_TRUE(written_exactly(*host, frame, pw, ph));
          replaced += test::count_luma_changes(host->temp().data(), host->input(frame).data(), host->max_w(), pw, ph);
          EXPECT_EQ(heap.outstanding(), 2u) << "neighbour copies left behind";
        }
        ASSERT_TRUE(same_rectangle(tight, largest, pw, ph));
      }
      EXPECT_GT(replaced, 0) << "the write-back of candidates never ran";
      func_exit(nullptr);
    }
  }

  // Beyond 720 x 480: refused before any service is called or any pixel written.
  void expect_refused(const FrameSize& size, TightHost& tight, TightHost& largest) {
    ASSERT_EQ(func_init(nullptr), 1);
    for (TightHost* host : {&tight, &largest}) {
      SCOPED_TRACE("image area " + std::to_string(host->max_w()) + "x" + std::to_string(host->max_h()));
      EXPECT_EQ(host->process(1, size.w, size.h), 0);
      EXPECT_EQ(host->service_calls, 0);
      EXPECT_EQ(host->info.w, size.w);
      EXPECT_EQ(host->info.h, size.h);
      EXPECT_EQ(host->info.ycp_edit, host->edit().data());
      EXPECT_EQ(host->info.ycp_temp, host->temp().data());
      EXPECT_TRUE(std::equal(host->edit().begin(), host->edit().end(), host->input(1).begin(), same_pixel));
      EXPECT_TRUE(written_exactly(*host, 1, 0, 0));
      EXPECT_EQ(heap.outstanding(), 2u);
    }
  }

  test::CountingHeap heap;
};

TEST_P(OddSize, StaysInsideTheHostImagesAndTheProcessedRectangle) {
  const FrameSize size = GetParam();
  TightHost tight(round_up(size.w, 16), round_up(size.h, 2));
  TightHost largest(LARGEST_W, LARGEST_H);
  if (within_limits(size)) {
    expect_processed(size, tight, largest);
  } else {
    expect_refused(size, tight, largest);
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, OddSize, ::testing::ValuesIn(all_sizes()), [](const auto& info) {
  return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
});

}  // namespace
}  // namespace reliability
