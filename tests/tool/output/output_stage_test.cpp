// The output stage on crafted frames: the plug-in's result is made up, so every change is known
// and the cap, the counts and the shown streams can be checked sample by sample.
#include "tool/output/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tool/test_streams.h"
#include "tool/formats/luma_scale.h"
#include "tool/formats/yc_frame.h"

namespace {

using tool::OutputSettings;
using tool::ShowMode;
using tool_test::get_sample;
using tool_test::put_sample;

// A frame's luma before and after the filter, kept for the planes that point into it.
struct Luma {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int16_t> before;
  std::vector<int16_t> after;
  tool::LumaPlanes planes() const { return {before.data(), after.data(), width, height, width}; }
};

// Before: the input's y, through the header's own tables; after: the plug-in's made-up result.
Luma y4m_luma(const tool::StreamHeader& header, const std::vector<uint8_t>& input,
              const std::vector<PIXEL_YC>& result) {
  Luma luma{header.layout.width, header.layout.height, std::vector<int16_t>(result.size()), {}};
  const tool::SampleTables tables(header.layout.bit_depth, header.layout.range);
  tool::frame_to_luma(header.layout, tables, input.data(), luma.before.data(), luma.width);
  for (const PIXEL_YC& pixel : result) luma.after.push_back(pixel.y);
  return luma;
}

// The y of a raw frame's input pixels and of the plug-in's result.
Luma raw_luma(tool::RawSize size, const std::vector<PIXEL_YC>& input, const std::vector<PIXEL_YC>& result) {
  Luma luma{size.width, size.height, {}, {}};
  for (const PIXEL_YC& pixel : input) luma.before.push_back(pixel.y);
  for (const PIXEL_YC& pixel : result) luma.after.push_back(pixel.y);
  return luma;
}

// An output stage over the plain sink of a YUV4MPEG2 stream of this header, fed frames directly.
class Y4mStage {
 public:
  Y4mStage(const std::string& header, const OutputSettings& settings)
      : header_(tool::parse_stream_header(header)), stage_(std::make_unique<tool::Y4mSink>(header_), settings) {
    stage_.write_header(out_);
  }
  int64_t write(const std::vector<uint8_t>& input, const std::vector<PIXEL_YC>& result,
                const std::string& marker = "") {
    tool::StreamFrame frame{marker, input};
    return stage_.write_frame(frame, y4m_luma(header_, input, result).planes(), out_);
  }
  // A frame whose luma planes the test lays out itself.
  int64_t write_planes(const std::vector<uint8_t>& input, const tool::LumaPlanes& luma) {
    return stage_.write_frame(tool::StreamFrame{"", input}, luma, out_);
  }
  const std::string& bytes() const { return out_.bytes(); }
  tool_test::ParsedStream written() const { return tool_test::parse_stream(out_.bytes()); }
  std::string stats() const { return stage_.stats().line(); }

 private:
  tool::StreamHeader header_;
  tool::OutputStage stage_;
  tool::MemoryOutput out_;
};

// A frame of the header's layout: luma from the given samples, chroma a ramp; and the plug-in's
// result that replaces nothing (every y the input's own).
struct Crafted {
  tool::FrameLayout layout;
  std::vector<uint8_t> input;
  std::vector<PIXEL_YC> result;

  Crafted(const std::string& header, const std::vector<uint32_t>& luma)
      : layout(tool::parse_stream_header(header).layout),
        tables_(layout.bit_depth, tool::parse_stream_header(header).layout.range) {
    input.resize(static_cast<size_t>(layout.frame_bytes));
    const int64_t samples = int64_t{layout.width} * layout.height;
    for (int64_t i = 0; i < samples; ++i) put_sample(input, i, layout.bytes_per_sample, luma[static_cast<size_t>(i)]);
    const int64_t chroma = 2 * layout.chroma_plane_bytes / layout.bytes_per_sample;
    for (int64_t i = 0; i < chroma; ++i) put_sample(input, samples + i, layout.bytes_per_sample, 37u * (i + 1));
    for (int64_t i = 0; i < samples; ++i) result.push_back(PIXEL_YC{tables_.luma(luma[static_cast<size_t>(i)]), 5, 6});
  }
  // The plug-in replaced luma sample i by the y of this sample.
  void replace(size_t i, uint32_t sample) { result[i].y = tables_.luma(sample); }
  uint32_t luma(const std::vector<uint8_t>& frame, int64_t i) const {
    return get_sample(frame, i, layout.bytes_per_sample);
  }
  int64_t samples() const { return int64_t{layout.width} * layout.height; }
  std::vector<uint8_t> chroma(const std::vector<uint8_t>& frame) const {
    return std::vector<uint8_t>(frame.begin() + layout.luma_bytes, frame.end());
  }

 private:
  tool::SampleTables tables_;
};

std::vector<uint8_t> only_frame(const Y4mStage& stage) {
  const tool_test::ParsedStream written = stage.written();
  EXPECT_EQ(written.frames.size(), 1u);
  return written.frames.empty() ? std::vector<uint8_t>() : written.frames[0].data;
}

struct Depth {
  const char* header;
  int32_t bit_depth;
};
void PrintTo(const Depth& c, std::ostream* os) { *os << c.bit_depth << " bits"; }

// Changes in levels of 8-bit video, beside samples left alone, on a grey of 128 levels. At 16 bits
// the grey is a sample that its y does not map back to, so a cap that rewrote untouched samples
// would show.
const std::vector<int32_t> CHANGES = {30, -30, 11, -11, 10, -10, 4, -9, 1, 0, 0, -1, 0, 25, -25, 0};

Crafted changed_frame(const Depth& depth) {
  const uint32_t step = 1u << (depth.bit_depth - 8);
  const uint32_t grey = 128 * step + (depth.bit_depth == 16 ? 3 : 0);
  Crafted frame(depth.header, std::vector<uint32_t>(CHANGES.size(), grey));
  for (size_t i = 0; i < CHANGES.size(); ++i) {
    if (CHANGES[i] == 0) continue;
    frame.replace(i, static_cast<uint32_t>(static_cast<int32_t>(grey) + CHANGES[i] * static_cast<int32_t>(step)));
  }
  return frame;
}

class MaxChange : public ::testing::TestWithParam<Depth> {};

// output = input + clamp(plain - input, -N steps, N steps) with N levels = N * 2^(B-8) steps.
TEST_P(MaxChange, MovesNoSampleFurtherThanTheCap) {
  const Depth& depth = GetParam();
  const Crafted frame = changed_frame(depth);
  Y4mStage plain(depth.header, OutputSettings{});
  plain.write(frame.input, frame.result);
  const std::vector<uint8_t> plain_frame = only_frame(plain);
  Y4mStage capped(depth.header, OutputSettings{10, ShowMode::none, false});
  capped.write(frame.input, frame.result);
  const std::vector<uint8_t> capped_frame = only_frame(capped);
  ASSERT_EQ(capped_frame.size(), frame.input.size());

  const int32_t cap = 10 << (depth.bit_depth - 8);
  for (int64_t i = 0; i < frame.samples(); ++i) {
    const int32_t in = static_cast<int32_t>(frame.luma(frame.input, i));
    const int32_t moved = static_cast<int32_t>(frame.luma(plain_frame, i)) - in;
    EXPECT_EQ(static_cast<int32_t>(frame.luma(capped_frame, i)), in + std::clamp(moved, -cap, cap)) << "sample " << i;
    const int32_t change = CHANGES[static_cast<size_t>(i)];
    if (change == 0) {
      EXPECT_EQ(moved, 0) << "sample " << i << ": untouched, yet moved";
    } else if (change > 10 || change < -10) {
      EXPECT_EQ(frame.luma(capped_frame, i), static_cast<uint32_t>(change > 0 ? in + cap : in - cap)) << "sample " << i;
    }
  }
  EXPECT_EQ(frame.chroma(capped_frame), frame.chroma(frame.input));
}

// A cap of 0 gives the input back; a cap beyond every possible move gives the plain output.
TEST_P(MaxChange, ZeroGivesTheInputAndTheLargestThePlainOutput) {
  const Depth& depth = GetParam();
  const Crafted frame = changed_frame(depth);
  Y4mStage plain(depth.header, OutputSettings{});
  plain.write(frame.input, frame.result, " Ib");
  Y4mStage zero(depth.header, OutputSettings{0, ShowMode::none, false});
  zero.write(frame.input, frame.result, " Ib");
  Y4mStage largest(depth.header, OutputSettings{65535, ShowMode::none, false});
  largest.write(frame.input, frame.result, " Ib");
  EXPECT_EQ(zero.bytes(),
            std::string(depth.header) + "\nFRAME Ib\n" + std::string(frame.input.begin(), frame.input.end()));
  EXPECT_EQ(largest.bytes(), plain.bytes());
  EXPECT_NE(plain.bytes(), zero.bytes()) << "the frame changed nothing: the test shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Depths, MaxChange,
                         ::testing::Values(Depth{"YUV4MPEG2 W8 H2 C420jpeg", 8}, Depth{"YUV4MPEG2 W8 H2 C422p10", 10},
                                           Depth{"YUV4MPEG2 W8 H2 C444p12", 12}, Depth{"YUV4MPEG2 W8 H2 C420p16", 16}));

// A full-range stream converts back by its own scale under every setting: a cap beyond every move and
// the counts leave the plain output as it is.
TEST(OutputSettings, KeepTheRangeOfTheStream) {
  const std::string header = "YUV4MPEG2 W4 H1 Cmono XCOLORRANGE=FULL";
  Crafted frame(header, {20, 120, 200, 250});
  frame.replace(1, 131);
  Y4mStage plain(header, OutputSettings{});
  EXPECT_EQ(plain.write(frame.input, frame.result), 1);
  for (const OutputSettings& settings :
       {OutputSettings{65535, ShowMode::none, false}, OutputSettings{std::nullopt, ShowMode::none, true}}) {
    Y4mStage stage(header, settings);
    EXPECT_EQ(stage.write(frame.input, frame.result), 1);
    EXPECT_EQ(stage.bytes(), plain.bytes());
  }
  EXPECT_EQ(frame.luma(only_frame(plain), 1), 131u);
}

// Raw frames: y, cb, cr as signed 16-bit values; the cap is in the editor's units and reaches the
// ends of the 16-bit range without overflowing.
TEST(MaxChangeRaw, CapsYInTheEditorsUnits) {
  const tool::RawSize size{4, 1};
  const std::vector<int16_t> in_y = {1000, 1000, -32768, 500};
  const std::vector<int16_t> out_y = {1300, 700, 32767, 500};
  std::vector<uint8_t> input;
  std::vector<PIXEL_YC> input_pixels;
  std::vector<PIXEL_YC> result;
  for (size_t i = 0; i < in_y.size(); ++i) {
    input_pixels.push_back(PIXEL_YC{in_y[i], -7, 9});
    result.push_back(PIXEL_YC{out_y[i], -7, 9});
  }
  input = tool_test::raw_frame(size, input_pixels.data(), 4);

  struct Case {
    int32_t cap;
    std::vector<int16_t> y;
  };
  for (const Case& c : {Case{100, {1100, 900, -32668, 500}}, Case{0, in_y}, Case{65535, out_y}}) {
    tool::OutputStage stage(std::make_unique<tool::RawSink>(size), OutputSettings{c.cap, ShowMode::none, false});
    tool::MemoryOutput out;
    stage.write_header(out);
    EXPECT_EQ(stage.write_frame(tool::StreamFrame{"", input}, raw_luma(size, input_pixels, result).planes(), out), 3)
        << "cap " << c.cap;
    std::vector<PIXEL_YC> expected;
    for (size_t i = 0; i < c.y.size(); ++i) expected.push_back(PIXEL_YC{c.y[i], -7, 9});
    std::vector<uint8_t> expected_bytes;
    expected_bytes = tool_test::raw_frame(size, expected.data(), 4);
    EXPECT_EQ(out.bytes(), std::string(expected_bytes.begin(), expected_bytes.end())) << "cap " << c.cap;
  }
}

// Only planar frames are shown: the stage refuses any other layout before it writes anything.
TEST(ShowRaw, IsRefusedBeforeAnythingIsWritten) {
  for (const ShowMode mode : {ShowMode::changes, ShowMode::mask, ShowMode::side_by_side}) {
    EXPECT_THROW(tool::OutputStage(std::make_unique<tool::RawSink>(tool::RawSize{4, 1}),
                                   OutputSettings{std::nullopt, mode, false}),
                 std::logic_error);
  }
}

// The samples the still-area stage set keep their value under any cap, in raw frames and in
// YUV4MPEG2, marked in rows of their own pitch; the others are capped.
TEST(MaxChangeSettled, LeavesWhatTheStillAreaStageSet) {
  const tool::RawSize size{3, 2};
  const std::vector<int16_t> in_y = {1000, 1000, 1000, 2000, 2000, 2000};
  const std::vector<int16_t> out_y = {1400, 600, 1400, 2400, 1600, 2000};
  const std::vector<uint8_t> settled = {1, 0, 0, 9, 0, 1, 0, 9};  // pitch 4; the fourth column is padding
  std::vector<PIXEL_YC> input_pixels, result;
  for (size_t i = 0; i < in_y.size(); ++i) {
    input_pixels.push_back(PIXEL_YC{in_y[i], 0, 0});
    result.push_back(PIXEL_YC{out_y[i], 0, 0});
  }
  const std::vector<uint8_t> input = tool_test::raw_frame(size, input_pixels.data(), 3);
  tool::OutputStage stage(std::make_unique<tool::RawSink>(size), OutputSettings{100, ShowMode::none, false});
  tool::MemoryOutput out;
  stage.write_header(out);
  std::vector<int16_t> before(8), after(8);
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      before[static_cast<size_t>(r * 4 + c)] = in_y[static_cast<size_t>(r * 3 + c)];
      after[static_cast<size_t>(r * 4 + c)] = out_y[static_cast<size_t>(r * 3 + c)];
    }
  }
  stage.write_frame(tool::StreamFrame{"", input},
                    tool::LumaPlanes{before.data(), after.data(), 3, 2, 4, settled.data()}, out);
  const std::vector<int16_t> expected_y = {1400, 900, 1100, 2100, 1600, 2000};
  std::vector<PIXEL_YC> expected;
  for (int16_t y : expected_y) expected.push_back(PIXEL_YC{y, 0, 0});
  const std::vector<uint8_t> expected_bytes = tool_test::raw_frame(size, expected.data(), 3);
  EXPECT_EQ(out.bytes(), std::string(expected_bytes.begin(), expected_bytes.end()));

  // YUV4MPEG2, 8 bits: a cap of 0 gives the input back but for the settled samples.
  const std::string header = "YUV4MPEG2 W3 H2 Cmono";
  Crafted frame(header, {50, 60, 70, 80, 90, 100});
  frame.replace(0, 150);
  frame.replace(1, 160);
  frame.replace(4, 200);
  Y4mStage zero(header, OutputSettings{0, ShowMode::none, false});
  Luma luma = y4m_luma(tool::parse_stream_header(header), frame.input, frame.result);
  std::vector<int16_t> wide_before(8), wide_after(8);
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      wide_before[static_cast<size_t>(r * 4 + c)] = luma.before[static_cast<size_t>(r * 3 + c)];
      wide_after[static_cast<size_t>(r * 4 + c)] = luma.after[static_cast<size_t>(r * 3 + c)];
    }
  }
  zero.write_planes(frame.input, tool::LumaPlanes{wide_before.data(), wide_after.data(), 3, 2, 4, settled.data()});
  const std::vector<uint8_t> written = only_frame(zero);
  EXPECT_EQ(frame.luma(written, 0), 150u);
  EXPECT_EQ(frame.luma(written, 1), 60u);
  EXPECT_EQ(frame.luma(written, 4), 200u);
}

// Per frame, the samples the filter replaced, each with its new y.
using Replacements = std::vector<std::vector<std::pair<size_t, int16_t>>>;

struct StatsCase {
  const char* name;
  const char* header;
  std::vector<uint32_t> luma;  // every frame's input
  Replacements replaced;
  OutputSettings settings;
  std::string line;
};
void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

class Stats : public ::testing::TestWithParam<StatsCase> {};

TEST_P(Stats, CountTheChangesAsWritten) {
  const StatsCase& c = GetParam();
  Y4mStage stage(c.header, c.settings);
  for (const auto& frame_changes : c.replaced) {
    Crafted frame(c.header, c.luma);
    for (const auto& [sample, y] : frame_changes) frame.result[sample].y = y;
    EXPECT_EQ(stage.write(frame.input, frame.result), static_cast<int64_t>(frame_changes.size()));
  }
  EXPECT_EQ(stage.stats(), c.line);
}

int16_t y8(uint32_t sample) { return tool::luma_to_yc(sample, 8); }
int16_t y10(uint32_t sample) { return tool::luma_to_yc(sample, 10); }

// Grey, and a white sample at the end.
const std::vector<uint32_t> GREY_8 = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 255};
// 1, 1, 2, 3, 4, 7, 8, 15, 16 and 40 levels; in the second frame the white sample replaced by a y
// beyond white, which maps back to the same sample: replaced, not moved.
const Replacements CHANGES_8 = {{{0, y8(101)},
                                 {1, y8(99)},
                                 {2, y8(102)},
                                 {3, y8(97)},
                                 {4, y8(104)},
                                 {5, y8(107)},
                                 {6, y8(92)},
                                 {7, y8(115)},
                                 {8, y8(116)},
                                 {9, y8(60)}},
                                {{15, 8000}}};

INSTANTIATE_TEST_SUITE_P(
    Clips, Stats,
    ::testing::Values(
        StatsCase{"eight_bits", "YUV4MPEG2 W16 H1 Cmono", GREY_8, CHANGES_8,
                  OutputSettings{std::nullopt, ShowMode::none, true},
                  "stats: 2 frames, 11 of 32 luma samples replaced (34.38%); change in levels: mean 8.82, largest "
                  "40.00; 0-1: 3, 2-3: 2, 4-7: 2, 8-15: 2, 16+: 2"},
        // The moves as capped at 5: 1, 1, 2, 3, 4, 5, 5, 5, 5, 5.
        StatsCase{"eight_bits_capped", "YUV4MPEG2 W16 H1 Cmono", GREY_8, CHANGES_8,
                  OutputSettings{5, ShowMode::none, true},
                  "stats: 2 frames, 11 of 32 luma samples replaced (34.38%); change in levels: mean 3.27, largest "
                  "5.00; 0-1: 3, 2-3: 2, 4-7: 6, 8-15: 0, 16+: 0"},
        // 7, 8, 63 and 64 steps: 1.75, 2, 15.75 and 16 levels, a mean of 8.875.
        StatsCase{"ten_bits",
                  "YUV4MPEG2 W4 H1 C444p10",
                  {512, 512, 512, 512},
                  {{{0, y10(519)}, {1, y10(520)}, {2, y10(575)}, {3, y10(576)}}},
                  OutputSettings{std::nullopt, ShowMode::none, true},
                  "stats: 1 frame, 4 of 4 luma samples replaced (100.00%); change in levels: mean 8.88, largest "
                  "16.00; 0-1: 1, 2-3: 1, 4-7: 0, 8-15: 1, 16+: 1"},
        StatsCase{"nothing_replaced",
                  "YUV4MPEG2 W4 H1 C420jpeg",
                  {40, 50, 60, 70},
                  {{}, {}},
                  OutputSettings{std::nullopt, ShowMode::changes, true},
                  "stats: 2 frames, 0 of 8 luma samples replaced (0.00%); change in levels: mean 0.00, largest "
                  "0.00; 0-1: 0, 2-3: 0, 4-7: 0, 8-15: 0, 16+: 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatsRaw, CountInTheEditorsUnits) {
  const tool::RawSize size{3, 1};
  std::vector<PIXEL_YC> input_pixels = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}};
  const std::vector<PIXEL_YC> result = {{0, 0, 0}, {150, 0, 0}, {100, 0, 0}};
  std::vector<uint8_t> input;
  input = tool_test::raw_frame(size, input_pixels.data(), 3);
  tool::OutputStage stage(std::make_unique<tool::RawSink>(size), OutputSettings{std::nullopt, ShowMode::none, true});
  tool::MemoryOutput out;
  stage.write_frame(tool::StreamFrame{"", input}, raw_luma(size, input_pixels, result).planes(), out);
  EXPECT_EQ(stage.stats().line(),
            "stats: 1 frame, 2 of 3 luma samples replaced (66.67%); change in levels: mean 75.00, largest 100.00; "
            "0-1: 0, 2-3: 0, 4-7: 0, 8-15: 0, 16+: 2");
}

// changes: 128 levels + 8 x (output - input), within 16..235 levels; mask: 235 where replaced, 16
// elsewhere; chroma 128 levels. At 10 bits a level is 4 steps.
TEST(Show, ChangesAndMaskAreTheFilteredOutputsDifference) {
  const std::string header = "YUV4MPEG2 W5 H2 F25:1 It A10:11 C422p10 XCOLORRANGE=LIMITED";
  Crafted frame(header, {400, 400, 400, 400, 400, 1023, 400, 400, 400, 400});
  // +1 and -1 levels, +20 and -20 (beyond what the gain can show), and a white sample replaced by
  // a y beyond white: it keeps its value, but was replaced.
  frame.replace(0, 404);
  frame.replace(1, 396);
  frame.replace(2, 480);
  frame.replace(3, 320);
  frame.result[5].y = 8000;
  const std::vector<uint32_t> changes = {544, 480, 940, 64, 512, 512, 512, 512, 512, 512};
  const std::vector<uint32_t> mask = {940, 940, 940, 940, 64, 940, 64, 64, 64, 64};

  for (ShowMode mode : {ShowMode::changes, ShowMode::mask}) {
    Y4mStage stage(header, OutputSettings{std::nullopt, mode, false});
    EXPECT_EQ(stage.write(frame.input, frame.result, " Ib"), 5);
    const tool_test::ParsedStream written = stage.written();
    EXPECT_EQ(written.header, header);
    ASSERT_EQ(written.frames.size(), 1u);
    EXPECT_EQ(written.frames[0].marker_params, " Ib");
    const std::vector<uint8_t>& shown = written.frames[0].data;
    ASSERT_EQ(shown.size(), frame.input.size());
    const std::vector<uint32_t>& expected = mode == ShowMode::changes ? changes : mask;
    for (int64_t i = 0; i < frame.samples(); ++i) {
      EXPECT_EQ(frame.luma(shown, i), expected[static_cast<size_t>(i)]) << "sample " << i;
    }
    for (int64_t i = frame.samples(); i < frame.samples() + 2 * 3 * 2; ++i) {
      EXPECT_EQ(get_sample(shown, i, 2), 512u) << "chroma sample " << i - frame.samples();
    }
  }
}

// At 16 bits an untouched sample whose y maps back elsewhere stays black in the mask and grey in
// the changes; mono input gives mono streams.
TEST(Show, UntouchedSamplesStayNeutralAtSixteenBits) {
  const std::string header = "YUV4MPEG2 W2 H1 Cmono16";
  Crafted frame(header, {32771, 32771});
  frame.replace(1, 40000);
  Y4mStage mask(header, OutputSettings{std::nullopt, ShowMode::mask, false});
  mask.write(frame.input, frame.result);
  const std::vector<uint8_t> mask_frame = only_frame(mask);
  ASSERT_EQ(mask_frame.size(), 4u);
  EXPECT_EQ(frame.luma(mask_frame, 0), 16u * 256);
  EXPECT_EQ(frame.luma(mask_frame, 1), 235u * 256);
  Y4mStage changes(header, OutputSettings{std::nullopt, ShowMode::changes, false});
  changes.write(frame.input, frame.result);
  const std::vector<uint8_t> changes_frame = only_frame(changes);
  ASSERT_EQ(changes_frame.size(), 4u);
  EXPECT_EQ(frame.luma(changes_frame, 0), 128u * 256);
  EXPECT_EQ(frame.luma(changes_frame, 1), 235u * 256);
}

struct SideBySideCase {
  const char* name;
  std::string header;
  std::string shown_header;
  int32_t half;  // the width of each half
};
void PrintTo(const SideBySideCase& c, std::ostream* os) { *os << c.name; }

class SideBySide : public ::testing::TestWithParam<SideBySideCase> {};

// Every plane holds the input's rows and the output's, each widened to the half width by repeating
// its last sample; the header is the input's with W the doubled half width.
TEST_P(SideBySide, PutsInputAndOutputNextToEachOther) {
  const SideBySideCase& c = GetParam();
  const tool::FrameLayout layout = tool::parse_stream_header(c.header).layout;
  std::vector<uint32_t> luma;
  const uint32_t step = 1u << (layout.bit_depth - 8);
  for (int32_t i = 0; i < layout.width * layout.height; ++i) luma.push_back((60 + 3 * i) * step);
  Crafted frame(c.header, luma);
  for (size_t i = 0; i < luma.size(); i += 2) frame.replace(i, luma[i] + 20 * step);

  Y4mStage plain(c.header, OutputSettings{});
  plain.write(frame.input, frame.result);
  const std::vector<uint8_t> output = only_frame(plain);
  Y4mStage stage(c.header, OutputSettings{std::nullopt, ShowMode::side_by_side, false});
  stage.write(frame.input, frame.result, " Ib");
  const std::string& bytes = stage.bytes();
  ASSERT_EQ(bytes.substr(0, bytes.find('\n')), c.shown_header);
  const std::string marker = "FRAME Ib\n";
  const size_t data_start = c.shown_header.size() + 1 + marker.size();
  ASSERT_EQ(bytes.substr(c.shown_header.size() + 1, marker.size()), marker);
  const std::vector<uint8_t> shown(bytes.begin() + static_cast<std::ptrdiff_t>(data_start), bytes.end());

  // Expected, plane by plane: rows of input then output, each padded to the half width.
  const int32_t bytes_per_sample = layout.bytes_per_sample;
  std::vector<uint8_t> expected;
  auto add_plane = [&](int64_t offset, int32_t width, int32_t height, int32_t half) {
    for (int32_t r = 0; r < height; ++r) {
      for (const std::vector<uint8_t>* frame_bytes :
           {static_cast<const std::vector<uint8_t>*>(&frame.input), &output}) {
        for (int32_t x = 0; x < half; ++x) {
          const int64_t at = offset + (int64_t{r} * width + std::min(x, width - 1)) * bytes_per_sample;
          expected.insert(expected.end(), frame_bytes->begin() + at, frame_bytes->begin() + at + bytes_per_sample);
        }
      }
    }
  };
  add_plane(0, layout.width, layout.height, c.half);
  for (int plane = 0; plane < (layout.has_chroma ? 2 : 0); ++plane) {
    add_plane(layout.luma_bytes + plane * layout.chroma_plane_bytes, layout.chroma_width, layout.chroma_height,
              layout.chroma_width);
  }
  EXPECT_EQ(shown, expected);
  EXPECT_NE(output, frame.input) << "the frame changed nothing: the test shows nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SideBySide,
    ::testing::Values(SideBySideCase{"odd_width_422", "YUV4MPEG2 W5 H2 F25:1 It A10:11 C422 XCOLORRANGE=LIMITED",
                                     "YUV4MPEG2 W12 H2 F25:1 It A10:11 C422 XCOLORRANGE=LIMITED", 6},
                      SideBySideCase{"odd_size_420p10_width_not_first", "YUV4MPEG2 H3 C420p10  W7 F30000:1001",
                                     "YUV4MPEG2 H3 C420p10  W16 F30000:1001", 8},
                      SideBySideCase{"even_width_444p12", "YUV4MPEG2 W4 H2 C444p12", "YUV4MPEG2 W8 H2 C444p12", 4},
                      SideBySideCase{"mono16", "YUV4MPEG2 W3 H2 Cmono16 A1:1", "YUV4MPEG2 W6 H2 Cmono16 A1:1", 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
