// The output settings on streams through the real plug-in: the cap's two ends, and the shown streams
// against the filtered output they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/tool/test_plugin.h"
#include "tests/tool/test_streams.h"
#include "tool/output/output_stage.h"
#include "tool/run/filter_pipeline.h"

namespace {

using tool::OutputSettings;
using tool::ShowMode;
using tool_test::get_sample;

// Runs whole in-memory streams through a real filter host and compares the runs with each other.
// run_stage wires source, filter and output stage together and hands back the written bytes, the
// stats line and the replaced-sample count. EveryDepth builds one seeded four-frame input per
// stream tag, and its tests rerun that input under different settings, taking the unshown filtered
// run as the reference. A separate test does the same for headerless raw frames.
struct StageRun {
  std::string output;
  std::string stats;
  // Counts samples the filter replaced, which can exceed the number whose written value differs
  // from the input.
  int64_t pixels_changed = 0;
};

// A null raw selects YUV4MPEG2, where the size comes from the stream's header; otherwise raw gives
// the frame size. Each call builds its own reader, stage and host, so no state carries over
// between the runs a test compares.
StageRun run_stage(const std::string& input, const OutputSettings& settings, const tool::RawSize* raw = nullptr) {
  tool::MemoryInput in(input);
  tool::ByteReader reader(in);
  std::unique_ptr<tool::FrameSource> source;
  std::unique_ptr<tool::OutputStage> stage;
  if (raw) {
    source = std::make_unique<tool::RawSource>(reader, *raw);
    stage = std::make_unique<tool::OutputStage>(std::make_unique<tool::RawSink>(*raw), settings);
  } else {
    auto y4m = std::make_unique<tool::Y4mSource>(reader);
    // The sink needs the header from the concrete Y4mSource, so the stage is built before y4m is
    // moved into source; after the move y4m is null.
    stage = std::make_unique<tool::OutputStage>(std::make_unique<tool::Y4mSink>(y4m->header()), settings);
    source = std::move(y4m);
  }
  auto filter_host = tool::start_host(tool_test::test_plugin(), source->width(), source->height(), {});
  tool::MemoryOutput out;
  tool::Progress silent(false, stderr);
  StageRun result;
  result.pixels_changed = tool::filter_stream(*source, *stage, *filter_host, out, silent).pixels_changed;
  result.output = out.bytes();
  // The stats are read once filter_stream has returned, so they cover the whole stream.
  result.stats = stage->stats().line();
  return result;
}

class EveryDepth : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // An odd width makes the halves of a side-by-side picture need padding when chroma is
    // subsampled.
    header_ = std::string("YUV4MPEG2 W37 H23 F25:1 It A10:11 C") + GetParam();
    layout_ = tool::parse_stream_header(header_).layout;
    // The seed depends only on the layout, so a failing tag fails again on the same frames: 422p10
    // gives 10 * 100 + 1 = 1001.
    std::mt19937 random(static_cast<uint32_t>(layout_.bit_depth * 100 + layout_.chroma_shift_x));
    for (int i = 0; i < 4; ++i) frames_.push_back(tool_test::mixed_frame(layout_, random));
    input_ = tool_test::y4m_stream(header_, frames_);
  }
  uint32_t luma(const std::vector<uint8_t>& frame, int64_t i) const {
    return get_sample(frame, i, layout_.bytes_per_sample);
  }

  std::string header_;
  tool::FrameLayout layout_;
  std::vector<std::vector<uint8_t>> frames_;
  std::string input_;
};

TEST_P(EveryDepth, CapOfZeroGivesTheInputAndALargeCapThePlainOutput) {
  const StageRun plain = run_stage(input_, OutputSettings{});
  ASSERT_NE(plain.output, input_) << "the filter changed nothing: the test shows nothing";
  EXPECT_EQ(run_stage(input_, OutputSettings{0, ShowMode::none, false}).output, input_);
  // The cap counts 8-bit levels, so at 10 bits 255 allows moves of 255 * 4 = 1020 steps.
  EXPECT_EQ(run_stage(input_, OutputSettings{255, ShowMode::none, false}).output, plain.output);
}

// The mask is white exactly where the output differs from the input, the changes are that difference
// around grey, side by side holds input and output: with and without a cap.
TEST_P(EveryDepth, ShownStreamsFollowTheFilteredOutput) {
  // Sample steps in one 8-bit level: 1 at 8 bits, 4 at 10, 256 at 16.
  const int32_t step = 1 << (layout_.bit_depth - 8);
  for (const std::optional<int32_t> cap : {std::optional<int32_t>(), std::optional<int32_t>(3)}) {
    const std::string which = cap ? " with a cap" : "";
    const StageRun filtered = run_stage(input_, OutputSettings{cap, ShowMode::none, false});
    const tool_test::ParsedStream output = tool_test::parse_stream(filtered.output);
    const tool_test::ParsedStream mask =
        tool_test::parse_stream(run_stage(input_, OutputSettings{cap, ShowMode::mask, false}).output);
    const tool_test::ParsedStream changes =
        tool_test::parse_stream(run_stage(input_, OutputSettings{cap, ShowMode::changes, false}).output);
    const std::string side_by_side = run_stage(input_, OutputSettings{cap, ShowMode::side_by_side, false}).output;
    EXPECT_EQ(mask.header, header_);
    EXPECT_EQ(changes.header, header_);
    ASSERT_EQ(mask.frames.size(), frames_.size());
    ASSERT_EQ(changes.frames.size(), frames_.size());

    // A replaced sample moves, unless the filter's new y is so close to the old one that it maps
    // back to the input's own value; the mask shows every replaced sample, as the run counts them.
    int64_t white = 0;
    int64_t moved_samples = 0;
    for (size_t f = 0; f < frames_.size(); ++f) {
      const std::vector<uint8_t>& in = frames_[f];
      const std::vector<uint8_t>& out = output.frames[f].data;
      for (int64_t i = 0; i < int64_t{layout_.width} * layout_.height; ++i) {
        // Both samples are made signed first, since an unsigned difference would wrap when the
        // output is darker.
        const int32_t moved = static_cast<int32_t>(luma(out, i)) - static_cast<int32_t>(luma(in, i));
        if (cap) {
          ASSERT_LE(std::abs(moved), *cap * step);
        }
        const uint32_t shown_mask = luma(mask.frames[f].data, i);
        // White is accepted with or without a move, but black demands that the sample kept its
        // value.
        ASSERT_TRUE(shown_mask == 235u * step || (shown_mask == 16u * step && moved == 0))
            << "frame " << f << ", sample " << i << which << ": mask " << shown_mask << ", moved " << moved;
        white += shown_mask == 235u * step;
        // At 10 bits a move of 4 steps shows as 512 + 32 = 544, while one of 60 would reach 992
        // and is held at 940.
        const int32_t shown = std::clamp(128 * step + 8 * moved, 16 * step, 235 * step);
        ASSERT_EQ(luma(changes.frames[f].data, i), static_cast<uint32_t>(shown))
            << "frame " << f << ", sample " << i << which;
        moved_samples += moved != 0;
      }
    }
    EXPECT_EQ(white, filtered.pixels_changed) << which;
    // Without some real movement the checks above could pass on a filter that did nothing.
    EXPECT_GT(moved_samples, 0);

    // Side by side: the first frame's first luma row, whose halves are 38 samples (a whole chroma
    // block) at subsampled chroma, 37 otherwise.
    const int32_t half = layout_.chroma_shift_x ? 38 : 37;
    const std::string shown_header =
        std::regex_replace(header_, std::regex(" W37 "), " W" + std::to_string(2 * half) + " ");
    // The 7 extra characters are the newline ending the header plus "FRAME" and its own newline.
    ASSERT_EQ(side_by_side.substr(0, shown_header.size() + 7), shown_header + "\nFRAME\n");
    const size_t row = shown_header.size() + 7;
    const size_t row_bytes = static_cast<size_t>(37 * layout_.bytes_per_sample);
    // The output half starts after the padded input half, so its offset uses half, while the
    // comparison covers just the 37 real samples.
    const size_t half_bytes = static_cast<size_t>(half * layout_.bytes_per_sample);
    const std::string in_row(frames_[0].begin(), frames_[0].begin() + static_cast<std::ptrdiff_t>(row_bytes));
    const std::string out_row(output.frames[0].data.begin(),
                              output.frames[0].data.begin() + static_cast<std::ptrdiff_t>(row_bytes));
    EXPECT_EQ(side_by_side.substr(row, row_bytes), in_row) << which;
    EXPECT_EQ(side_by_side.substr(row + half_bytes, row_bytes), out_row) << which;
    // Two chroma planes, each holding an input and an output copy, make the factor 4. Luma at 8
    // bits with subsampled chroma takes 2 * 38 * 23 = 1748 bytes.
    const size_t frame_bytes =
        static_cast<size_t>(2 * half * layout_.height * layout_.bytes_per_sample + 4 * layout_.chroma_plane_bytes);
    // Each frame adds the 6 bytes of "FRAME" and its newline to its data.
    EXPECT_EQ(side_by_side.size(), shown_header.size() + 1 + frames_.size() * (6 + frame_bytes)) << which;
  }
}

// The stats count what the filter replaced, as the run reports it.
TEST_P(EveryDepth, StatsCountTheReplacedSamples) {
  const StageRun counted = run_stage(input_, OutputSettings{std::nullopt, ShowMode::none, true});
  const std::string samples = std::to_string(frames_.size() * 37 * 23);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the percentage and what follows unchecked. The total is 4 * 37 * 23 = 3404.
  EXPECT_EQ(counted.stats.rfind("stats: 4 frames, " + std::to_string(counted.pixels_changed) + " of " + samples +
                                    " luma samples replaced (",
                                0),
            0u)
      << counted.stats;
  EXPECT_GT(counted.pixels_changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Tags, EveryDepth, ::testing::Values("420jpeg", "422p10", "444p12", "420p16", "mono"));

TEST(RawModeCap, CapOfZeroGivesTheInputAndALargeCapThePlainOutput) {
  const tool::RawSize size{45, 17};
  std::mt19937 random(7);
  // The range runs below 0 and above 4096, so raw y values beyond black and white must also
  // survive a cap of 0.
  std::uniform_int_distribution<int32_t> luma(-500, 5000);
  std::string input;
  for (int f = 0; f < 3; ++f) {
    std::vector<PIXEL_YC> frame(45 * 17);
    for (PIXEL_YC& p : frame) p = PIXEL_YC{static_cast<int16_t>(luma(random)), 100, -100};
    std::vector<uint8_t> bytes;
    bytes = tool_test::raw_frame(size, frame.data(), 45);
    input.append(bytes.begin(), bytes.end());
  }
  const std::string plain = run_stage(input, OutputSettings{}, &size).output;
  ASSERT_NE(plain, input);
  EXPECT_EQ(run_stage(input, OutputSettings{0, ShowMode::none, false}, &size).output, input);
  // 65535 is the widest gap between two 16-bit signed values, 32767 - (-32768), so this cap cannot
  // limit any move.
  EXPECT_EQ(run_stage(input, OutputSettings{65535, ShowMode::none, false}, &size).output, plain);
}

}  // namespace
