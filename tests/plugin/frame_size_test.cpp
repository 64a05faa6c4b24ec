#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "filter/kernels.h"
#include "tests/plugin/fake_host.h"
#include "tests/plugin/started_plugin.h"

namespace test {
namespace {

// The column filter writes exactly the rectangle it was given, so the written part of ycp_temp
// shows the size func_proc handed it.
struct SizeCase {
  const char* name;
  int32_t max_w, max_h;  // image area
  int32_t w, h;          // frame
  int32_t processed_w, processed_h;
};

const SizeCase SIZE_CASES[] = {
    {"LargestFrameAsItIs", 720, 480, 720, 480, 720, 480},
    {"OddSizeRoundedUp", 720, 480, 705, 479, 720, 480},
    {"RoundedUpInsideALargerArea", 736, 484, 705, 479, 720, 480},
    {"OneColumnBecomesSixteen", 720, 480, 1, 100, 16, 100},
    {"OneRowBecomesTwo", 720, 480, 100, 1, 112, 2},
    {"MultipleOfSixteenAndEvenAsItIs", 720, 480, 352, 240, 352, 240},
    // Where rounding would cross the edge of the host's images, the edge is the limit.
    {"WidthLimitedByTheArea", 710, 480, 705, 479, 710, 480},
    {"HeightLimitedByTheArea", 704, 479, 704, 479, 704, 479},
    {"OnePixelArea", 1, 1, 1, 1, 1, 1},
};

class FrameSize : public StartedPlugin, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FrameSize, ProcessesTheRoundedSizeWithinTheImageAreaAndRestoresTheFrameSize) {
  const SizeCase& c = GetParam();
  FakeHost host(c.max_w, c.max_h, 3);
  PIXEL_YC* const edit = host.edit.data();

  ASSERT_EQ(host.process(1, c.w, c.h), 1);

  EXPECT_EQ(host.info.w, c.w);
  EXPECT_EQ(host.info.h, c.h);
  EXPECT_EQ(host.calls, (std::vector<ServiceCall>{cache_set_up(c.max_w, c.max_h), fetch(0), fetch(2)}));
  // The filtered frame is now the host's ycp_edit, the unfiltered one its ycp_temp.
  EXPECT_EQ(host.info.ycp_edit, host.temp.data());
  EXPECT_EQ(host.info.ycp_temp, edit);
  EXPECT_TRUE(written_exactly(host.temp.data(), c.max_w, c.max_h, c.processed_w, c.processed_h));
  EXPECT_EQ(heap.outstanding(), WORK_BUFFER_BLOCKS) << "neighbour copies left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameSize, ::testing::ValuesIn(SIZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartedPlugin, EveryProcessedFrameSetsTheSuppressionLimits) {
  FakeHost host(64, 32, 3);
  SUPPRESS_A = SUPPRESS_B = SUPPRESS_C = -1.0f;
  ASSERT_EQ(host.process(1, 64, 32), 1);
  EXPECT_EQ(SUPPRESS_A, 400.0f);
  EXPECT_EQ(SUPPRESS_B, 300.0f);
  EXPECT_EQ(SUPPRESS_C, 800.0f);
}

// A frame beyond 720 x 480 is refused before anything else happens.
struct TooLargeCase {
  const char* name;
  int32_t w, h;
};

const TooLargeCase TOO_LARGE_CASES[] = {
    {"OneColumnTooWide", 721, 480},
    {"OneRowTooHigh", 720, 481},
    {"TooHighAndNarrow", 16, 481},
    {"FarTooWide", INT32_MAX, 2},
};

class TooLargeFrame : public StartedPlugin, public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLargeFrame, IsRefusedAndLeftAlone) {
  const TooLargeCase& c = GetParam();
  FakeHost host(736, 484, 3);
  PIXEL_YC* const edit = host.edit.data();
  SUPPRESS_A = SUPPRESS_B = SUPPRESS_C = -1.0f;

  EXPECT_EQ(host.process(1, c.w, c.h), 0);

  EXPECT_TRUE(host.calls.empty()) << "first call: " << host.calls.front();
  EXPECT_EQ(host.info.w, c.w);
  EXPECT_EQ(host.info.h, c.h);
  EXPECT_EQ(host.info.ycp_edit, edit);
  EXPECT_EQ(host.info.ycp_temp, host.temp.data());
  EXPECT_TRUE(written_exactly(host.temp.data(), 736, 484, 0, 0));
  EXPECT_EQ(SUPPRESS_A, -1.0f) << "a refused frame changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, TooLargeFrame, ::testing::ValuesIn(TOO_LARGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame or image area without pixels has nothing to filter: it passes through, and no size that
// would reach outside the images is ever handed on.
struct EmptyCase {
  const char* name;
  int32_t max_w, max_h, w, h;
};

const EmptyCase EMPTY_CASES[] = {
    {"NoColumns", 64, 32, 0, 32},
    {"NoRows", 64, 32, 64, 0},
    {"NegativeWidth", 64, 32, -5, 32},
    {"NegativeHeight", 64, 32, 64, -3},
    {"MostNegativeSize", 64, 32, INT32_MIN, INT32_MIN},
    {"AreaWithoutColumns", 0, 32, 16, 32},
};

class EmptyFrame : public StartedPlugin, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyFrame, PassesThroughWithoutServiceCalls) {
  const EmptyCase& c = GetParam();
  FakeHost host(c.max_w, c.max_h, 3);
  PIXEL_YC* const edit = host.edit.data();

  EXPECT_EQ(host.process(1, c.w, c.h), 1);

  EXPECT_TRUE(host.calls.empty()) << "first call: " << host.calls.front();
  EXPECT_EQ(host.info.w, c.w);
  EXPECT_EQ(host.info.h, c.h);
  EXPECT_EQ(host.info.ycp_edit, edit);
  EXPECT_TRUE(written_exactly(host.temp.data(), c.max_w, c.max_h, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyFrame, ::testing::ValuesIn(EMPTY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
