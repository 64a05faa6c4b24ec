#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "tests/plugin/fake_host.h"
#include "tests/plugin/started_plugin.h"

namespace test {
namespace {

constexpr int32_t W = 64;
constexpr int32_t H = 32;

// The frame as column_filter makes it of edit against the given neighbours, at the default
// thresholds: what func_proc must deliver when it hands over those neighbours.
std::vector<PIXEL_YC> filtered(const std::vector<PIXEL_YC>& edit, const PIXEL_YC* prev, const PIXEL_YC* next,
                               int16_t th2d, int16_t th3d) {
  std::vector<PIXEL_YC> edit_copy = edit;
  std::vector<PIXEL_YC> temp(edit.size() + W, UNWRITTEN);
  FILTER_PROC_INFO info{};
  info.ycp_edit = edit_copy.data();
  info.ycp_temp = temp.data();
  info.w = W;
  info.h = H;
  info.max_w = W;
  info.max_h = H;
  column_filter(cpu_variant, &info, prev, next, th2d, th3d);
  return temp;
}

int count_differences(const std::vector<PIXEL_YC>& a, const std::vector<PIXEL_YC>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i].y != b[i].y || a[i].cb != b[i].cb || a[i].cr != b[i].cr;
  return n;
}

// The neighbours stand in by frame number (-1: the frame itself). Frames in `differing` have their
// luma raised past the temporal threshold, so a pixel is replaced exactly when a neighbour that is
// compared against differs from the frame: `replaced` shows that the case tells the choices apart.
// No case can tell whether the frame itself stands in for one of two neighbours: a pixel's zero
// difference from itself exceeds only a negative threshold, and every difference exceeds that.
struct NeighbourCase {
  const char* name;
  int32_t frame, frame_n;
  std::set<int32_t> differing;
  std::vector<int32_t> fetched;
  int32_t prev_source, next_source;
  bool replaced;
};

const NeighbourCase NEIGHBOUR_CASES[] = {
    {"FirstFrameComparesWithTheNext", 0, 3, {1}, {1}, 1, 1, true},
    {"FirstFrameNeverReachesFurther", 0, 3, {2}, {1}, 1, 1, false},
    {"LastFrameComparesWithThePrevious", 2, 3, {1}, {1}, 1, 1, true},
    {"LastFrameNeverReachesFurther", 2, 3, {0}, {1}, 1, 1, false},
    {"MiddleFrameComparesWithThePrevious", 1, 3, {0}, {0, 2}, 0, 2, true},
    {"MiddleFrameComparesWithTheNext", 1, 3, {2}, {0, 2}, 0, 2, true},
    {"MiddleFrameLikeBothNeighbours", 1, 3, {}, {0, 2}, 0, 2, false},
    {"MiddleOfALongerClip", 5, 10, {4, 7}, {4, 6}, 4, 6, true},
    {"SecondToLastFrame", 8, 10, {9}, {7, 9}, 7, 9, true},
    // A single frame has no neighbour: it stands in for both, so nothing passes the temporal test.
    {"SingleFrameComparesWithItself", 0, 1, {0}, {}, -1, -1, false},
};

class Neighbours : public StartedPlugin, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(Neighbours, AreFetchedInOrderAndHandedToTheColumnFilter) {
  const NeighbourCase& c = GetParam();
  FakeHost host(W, H, c.frame_n, c.differing);
  const std::vector<PIXEL_YC>& edit = host.frames[static_cast<size_t>(c.frame)];
  auto source = [&](int32_t n) { return n < 0 ? edit.data() : host.frames[static_cast<size_t>(n)].data(); };
  const std::vector<PIXEL_YC> expected = filtered(edit, source(c.prev_source), source(c.next_source), 50, 50);

  ASSERT_EQ(host.process(c.frame, W, H), 1);

  std::vector<ServiceCall> calls{cache_set_up(W, H)};
  for (int32_t n : c.fetched) calls.push_back(fetch(n));
  EXPECT_EQ(host.calls, calls);
  ASSERT_EQ(host.info.ycp_edit, host.temp.data());
  EXPECT_EQ(count_differences(host.temp, expected), 0);
  EXPECT_EQ(count_luma_changes(host.temp.data(), edit.data(), W, W, H) > 0, c.replaced);
}

INSTANTIATE_TEST_SUITE_P(Cases, Neighbours, ::testing::ValuesIn(NEIGHBOUR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Trackbar 0 is the spatial threshold and trackbar 1 the temporal one, each taken as its low 16
// bits, signed. In the dotted frame horizontal neighbours lie about 300 apart; the frames in
// `differing` (of the previous 0, the current 1 and the next 2) lie 200 away from the others.
struct TrackCase {
  const char* name;
  int32_t track0, track1;
  std::set<int32_t> differing;
  bool replaced;
};

const TrackCase TRACK_CASES[] = {
    {"Defaults", 50, 50, {0}, true},
    {"SpatialThresholdFromTrackbar0", 400, 0, {0}, false},
    {"SpatialBelowTheRowDifferences", 250, 0, {0}, true},
    {"TemporalThresholdFromTrackbar1", 0, 250, {0}, false},
    {"LowSixteenBitsOnly", 65536 + 250, 65536, {0}, true},
    // Both neighbours equal the frame: no difference exceeds a threshold of 0, and every one, a pixel
    // compared with itself included, exceeds the -1 of low 16 bits 0xffff.
    {"NeighboursLikeTheFrame", 0, 65536, {}, false},
    {"NegativeLowSixteenBits", 0, 0x1ffff, {}, true},
};

class Trackbars : public StartedPlugin, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(Trackbars, BecomeTheThresholds) {
  const TrackCase& c = GetParam();
  FakeHost host(W, H, 3, c.differing);
  host.track[0] = c.track0;
  host.track[1] = c.track1;
  const std::vector<PIXEL_YC> expected = filtered(host.frames[1], host.frames[0].data(), host.frames[2].data(),
                                                  static_cast<int16_t>(c.track0), static_cast<int16_t>(c.track1));

  ASSERT_EQ(host.process(1, W, H), 1);

  EXPECT_EQ(count_differences(host.temp, expected), 0);
  EXPECT_EQ(count_luma_changes(host.temp.data(), host.frames[1].data(), W, W, H) > 0, c.replaced);
}

INSTANTIATE_TEST_SUITE_P(Cases, Trackbars, ::testing::ValuesIn(TRACK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
