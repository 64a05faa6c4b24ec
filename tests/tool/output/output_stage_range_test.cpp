// The output stage on both sample ranges: the luma the filter is given is made the way the tool makes
// it (the source's own conversion of the input), a few of its samples then replaced, and every output option
// must write the samples left alone as they came, bit for bit, and mean by black and white the ends of
// the range the header names.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tool/test_streams.h"
#include "tool/formats/y4m_stream.h"
#include "tool/output/output_stage.h"

namespace {

using tool::OutputSettings;
using tool::ShowMode;
using tool_test::get_sample;
using tool_test::put_sample;

struct Stream {
  const char* name;
  const char* header;
  int32_t bit_depth;
  bool full_range;
};
void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

// Luma samples of 4 rows of 8: grey, and, at 16 bits, ones whose y maps back to a neighbour (several
// samples share one y there), so that rewriting an untouched sample from its y would show.
std::vector<uint32_t> luma_of(const Stream& s) {
  const uint32_t step = 1u << (s.bit_depth - 8);
  std::vector<uint32_t> luma;
  for (uint32_t i = 0; i < 32; ++i) luma.push_back(100 * step + (i % 4) * step + (s.bit_depth == 16 ? 7 * i : 0));
  return luma;
}

// Samples replaced by the plug-in: by these many levels, at these places.
struct Replacement {
  size_t sample;
  int32_t levels;
};
const std::vector<Replacement> REPLACED = {{1, 9}, {6, -3}, {12, 1}, {19, -20}, {26, 40}};

class RangeStage {
 public:
  RangeStage(const Stream& s, const OutputSettings& settings)
      : in_(std::string(s.header) + "\n"),
        reader_(in_),
        source_(reader_),
        stage_(std::make_unique<tool::Y4mSink>(source_.header()), settings) {
    stage_.write_header(out_);
  }
  // The luma the filter is given for `input`, as the tool makes it.
  std::vector<int16_t> luma_of(const std::vector<uint8_t>& input) const {
    std::vector<int16_t> luma(static_cast<size_t>(source_.width() * source_.height()));
    source_.to_luma(tool::StreamFrame{"", input}, luma.data(), source_.width());
    return luma;
  }
  // The frame written for `input` when the filter left `after` as its luma.
  std::vector<uint8_t> write(const std::vector<uint8_t>& input, const std::vector<int16_t>& after) {
    const std::vector<int16_t> before = luma_of(input);
    const tool::LumaPlanes planes{before.data(), after.data(), source_.width(), source_.height(), source_.width()};
    out_ = tool::MemoryOutput();
    stage_.write_frame(tool::StreamFrame{"", input}, planes, out_);
    const std::string& bytes = out_.bytes();
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.find('\n') + 1), bytes.end());
  }
  const tool::ChangeStats& stats() const { return stage_.stats(); }

 private:
  tool::MemoryInput in_;
  tool::ByteReader reader_;
  tool::Y4mSource source_;
  tool::OutputStage stage_;
  tool::MemoryOutput out_;
};

class OutputStageRange : public ::testing::TestWithParam<Stream> {
 protected:
  void SetUp() override {
    const Stream& s = GetParam();
    layout_ = tool::parse_stream_header(s.header).layout;
    const std::vector<uint32_t> luma = luma_of(s);
    input_.resize(static_cast<size_t>(layout_.frame_bytes));
    for (size_t i = 0; i < luma.size(); ++i) put_sample(input_, static_cast<int64_t>(i), bytes(), luma[i]);
    const int64_t chroma = 2 * layout_.chroma_plane_bytes / bytes();
    for (int64_t i = 0; i < chroma; ++i)
      put_sample(input_, 32 + i, bytes(), static_cast<uint32_t>(90 + 37 * i) * step());
  }
  int32_t bytes() const { return layout_.bytes_per_sample; }
  uint32_t step() const { return 1u << (GetParam().bit_depth - 8); }
  uint32_t black() const { return GetParam().full_range ? 0 : 16 * step(); }
  uint32_t white() const { return GetParam().full_range ? (1u << GetParam().bit_depth) - 1 : 235 * step(); }
  uint32_t luma(const std::vector<uint8_t>& frame, size_t i) const {
    return get_sample(frame, static_cast<int64_t>(i), bytes());
  }
  bool replaced(size_t i) const {
    for (const Replacement& r : REPLACED) {
      if (r.sample == i) return true;
    }
    return false;
  }
  // The filter's result: the input's own luma with REPLACED moved, each y by about as many levels
  // (18 y are a level of 8-bit video: 4096 span the range).
  std::vector<int16_t> result(const RangeStage& stage) const {
    std::vector<int16_t> luma = stage.luma_of(input_);
    for (const Replacement& r : REPLACED) luma[r.sample] = static_cast<int16_t>(luma[r.sample] + r.levels * 18);
    return luma;
  }

  tool::FrameLayout layout_;
  std::vector<uint8_t> input_;
};

// The plain output (no option): the reference the options are judged against. Its samples left
// alone are the input's.
TEST_P(OutputStageRange, PlainOutputKeepsWhatWasLeftAlone) {
  RangeStage plain(GetParam(), OutputSettings{});
  const std::vector<uint8_t> out = plain.write(input_, result(plain));
  ASSERT_EQ(out.size(), input_.size());
  for (size_t i = 0; i < 32; ++i) {
    if (replaced(i)) {
      EXPECT_NE(luma(out, i), luma(input_, i)) << "sample " << i << " was replaced, yet kept";
    } else {
      EXPECT_EQ(luma(out, i), luma(input_, i)) << "sample " << i;
    }
  }
  EXPECT_TRUE(std::equal(out.begin() + layout_.luma_bytes, out.end(), input_.begin() + layout_.luma_bytes));
}

TEST_P(OutputStageRange, EveryOptionKeepsWhatWasLeftAlone) {
  RangeStage plain(GetParam(), OutputSettings{});
  const std::vector<uint8_t> reference = plain.write(input_, result(plain));

  // Counting, and a cap beyond any move, write the plain output.
  for (const OutputSettings& settings :
       {OutputSettings{std::nullopt, ShowMode::none, true}, OutputSettings{65535, ShowMode::none, false}}) {
    RangeStage stage(GetParam(), settings);
    EXPECT_TRUE(stage.write(input_, result(stage)) == reference) << "stats " << settings.stats;
  }
  RangeStage counted(GetParam(), OutputSettings{std::nullopt, ShowMode::none, true});
  counted.write(input_, result(counted));
  EXPECT_EQ(counted.stats().line().rfind("stats: 1 frame, 5 of 32 luma samples replaced (15.63%)", 0), 0u)
      << counted.stats().line();

  // A cap of 2 levels moves the replaced samples by 2 levels at most and nothing else.
  RangeStage capped(GetParam(), OutputSettings{2, ShowMode::none, false});
  const std::vector<uint8_t> capped_frame = capped.write(input_, result(capped));
  const int32_t cap = 2 * static_cast<int32_t>(step());
  for (size_t i = 0; i < 32; ++i) {
    const int32_t in = static_cast<int32_t>(luma(input_, i));
    const int32_t move = static_cast<int32_t>(luma(reference, i)) - in;
    EXPECT_EQ(static_cast<int32_t>(luma(capped_frame, i)), in + std::clamp(move, -cap, cap)) << "sample " << i;
  }

  // Changes: grey where nothing moved; mask: white where replaced, black elsewhere.
  RangeStage changes(GetParam(), OutputSettings{std::nullopt, ShowMode::changes, false});
  const std::vector<uint8_t> changes_frame = changes.write(input_, result(changes));
  RangeStage mask(GetParam(), OutputSettings{std::nullopt, ShowMode::mask, false});
  const std::vector<uint8_t> mask_frame = mask.write(input_, result(mask));
  for (size_t i = 0; i < 32; ++i) {
    const int32_t move = static_cast<int32_t>(luma(reference, i)) - static_cast<int32_t>(luma(input_, i));
    const int32_t shown = std::clamp(static_cast<int32_t>(128 * step()) + 8 * move, static_cast<int32_t>(black()),
                                     static_cast<int32_t>(white()));
    EXPECT_EQ(luma(changes_frame, i), static_cast<uint32_t>(shown)) << "sample " << i;
    EXPECT_EQ(luma(mask_frame, i), replaced(i) ? white() : black()) << "sample " << i;
  }

  // Side by side: the input's rows, then the plain output's.
  RangeStage wide(GetParam(), OutputSettings{std::nullopt, ShowMode::side_by_side, false});
  const std::vector<uint8_t> wide_frame = wide.write(input_, result(wide));
  for (size_t r = 0; r < 4; ++r) {
    for (size_t c = 0; c < 8; ++c) {
      EXPECT_EQ(luma(wide_frame, 16 * r + c), luma(input_, 8 * r + c)) << r << " " << c;
      EXPECT_EQ(luma(wide_frame, 16 * r + 8 + c), luma(reference, 8 * r + c)) << r << " " << c;
    }
  }
}

// A frame the plug-in gave back as it was (a flat one) comes out unchanged from every option.
TEST_P(OutputStageRange, AnUntouchedFrameComesBackUnchanged) {
  for (const OutputSettings& settings :
       {OutputSettings{}, OutputSettings{std::nullopt, ShowMode::none, true}, OutputSettings{0, ShowMode::none, false},
        OutputSettings{3, ShowMode::none, true}}) {
    RangeStage stage(GetParam(), settings);
    EXPECT_TRUE(stage.write(input_, stage.luma_of(input_)) == input_);
  }
  RangeStage counted(GetParam(), OutputSettings{std::nullopt, ShowMode::none, true});
  counted.write(input_, counted.luma_of(input_));
  EXPECT_EQ(counted.stats().line().rfind("stats: 1 frame, 0 of 32 luma samples replaced (0.00%)", 0), 0u)
      << counted.stats().line();
  RangeStage mask(GetParam(), OutputSettings{std::nullopt, ShowMode::mask, false});
  const std::vector<uint8_t> mask_frame = mask.write(input_, mask.luma_of(input_));
  RangeStage changes(GetParam(), OutputSettings{std::nullopt, ShowMode::changes, false});
  const std::vector<uint8_t> changes_frame = changes.write(input_, changes.luma_of(input_));
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(luma(mask_frame, i), black()) << "sample " << i;
    EXPECT_EQ(luma(changes_frame, i), 128 * step()) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, OutputStageRange,
                         ::testing::Values(Stream{"video_8", "YUV4MPEG2 W8 H4 C420jpeg", 8, false},
                                           Stream{"full_8", "YUV4MPEG2 W8 H4 C420jpeg XCOLORRANGE=FULL", 8, true},
                                           Stream{"video_10", "YUV4MPEG2 W8 H4 C422p10 XCOLORRANGE=LIMITED", 10, false},
                                           Stream{"full_10", "YUV4MPEG2 W8 H4 C422p10 XCOLORRANGE=FULL", 10, true},
                                           Stream{"video_16", "YUV4MPEG2 W8 H4 C444p16", 16, false},
                                           Stream{"full_16", "YUV4MPEG2 XCOLORRANGE=FULL W8 H4 C444p16", 16, true},
                                           Stream{"mono_full_8", "YUV4MPEG2 W8 H4 Cmono XCOLORRANGE=FULL", 8, true},
                                           Stream{"mono_full_16", "YUV4MPEG2 W8 H4 Cmono16 XCOLORRANGE=FULL", 16,
                                                  true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
