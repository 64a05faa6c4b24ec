// The reading ahead of --max-change auto: how far it reads, that the run gets every frame as the
// stream had it, the frames before a problem included, and the caps it gives each frame's blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tool/run/dot_look.h"
#include "tool/system/tool_error.h"

namespace {

constexpr int32_t W = 200;
constexpr int32_t H = 64;

// Frames of y values on a still picture, with dots of 4 levels on the columns before dotted_columns
// and from frame dots_from on; the picture changes at frame dots_from (a cut) where that is above 0.
// Counts how many frames were read; the frame `broken` (if any) cannot be read.
class CountingSource : public tool::FrameSource {
 public:
  explicit CountingSource(int32_t frames, int32_t dotted_columns = W, int32_t dots_from = 0, int32_t broken = -1)
      : frames_(frames), dotted_columns_(dotted_columns), dots_from_(dots_from), broken_(broken) {}
  // Two bytes a pixel, as a 16-bit mono plane is stored.
  const tool::FrameLayout& layout() const override { return layout_; }
  bool read_frame(tool::StreamFrame& frame) override {
    if (read_ == frames_) return false;
    if (read_ == broken_) throw tool::InputError("frame " + std::to_string(read_ + 1) + " is truncated");
    frame.marker_params = " " + std::to_string(read_);
    frame.data.assign(size_t{W} * H * 2, 0);
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const double phase = 2 * 3.14159265358979 * (227.5 / 858 * x - 0.25 * y + 0.5 * read_);
        const bool dotted = x < dotted_columns_ && read_ >= dots_from_;
        const double picture = read_ < dots_from_ ? 60 + 10 * std::cos(y / 5.0) : 100 + 20 * std::sin(x / 9.0);
        const double level = picture + (dotted ? 4 * std::cos(phase) : 0);
        const auto v = static_cast<int16_t>(std::lround((level - 16) * 4096 / 219));
        frame.data[2 * (static_cast<size_t>(y) * W + x)] = static_cast<uint8_t>(v & 0xff);
        frame.data[2 * (static_cast<size_t>(y) * W + x) + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
      }
    }
    ++read_;
    return true;
  }
  void to_yc(const tool::StreamFrame&, PIXEL_YC*, int32_t) const override {}
  void to_luma(const tool::StreamFrame& frame, int16_t* luma, int32_t pitch) const override {
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const size_t i = 2 * (static_cast<size_t>(y) * W + x);
        luma[y * pitch + x] = static_cast<int16_t>(frame.data[i] | (frame.data[i + 1] << 8));
      }
    }
  }
  int32_t read() const { return read_; }

 private:
  int32_t frames_;
  int32_t dotted_columns_;
  int32_t dots_from_;
  int32_t broken_;
  int32_t read_ = 0;
  tool::FrameLayout layout_ =
      tool::planar_frame_layout(W, H, tool::PlanarSampling{16, 0, 0, false}, tool::SampleRange::video);
};

struct Filtering {
  std::shared_ptr<tool::CapsByFrame> caps = std::make_shared<tool::CapsByFrame>();
  tool::Progress quiet{false, stderr};
};

std::unique_ptr<tool::AutoCapSource> auto_caps(tool::FrameSource& source, Filtering& run, int32_t window,
                                               std::unique_ptr<tool::FrameSource> lead = nullptr) {
  return std::make_unique<tool::AutoCapSource>(source, std::move(lead), window, tool::CapScale::for_bit_depth(8),
                                               run.caps, run.quiet);
}

TEST(AutoCapSource, ReadsHalfItsWindowAheadAndGivesEveryFrameInOrder) {
  const int32_t window = 10;
  CountingSource stream(25);
  Filtering run;
  const auto look = auto_caps(stream, run, window);
  EXPECT_EQ(stream.read(), 0);  // nothing before the run asks
  tool::StreamFrame frame;
  for (int32_t given = 0; given < 25; ++given) {
    ASSERT_TRUE(look->read_frame(frame));
    EXPECT_EQ(frame.marker_params, " " + std::to_string(given));
    EXPECT_EQ(frame.number, given);
    EXPECT_EQ(stream.read(), std::min(25, given + window / 2 + 1));
  }
  EXPECT_FALSE(look->read_frame(frame));
}

TEST(AutoCapSource, AFileReadAheadOnItsOwnGivesWhatAPipeGives) {
  CountingSource piped(30);
  Filtering pipe_run;
  const auto pipe = auto_caps(piped, pipe_run, 12);
  CountingSource file(30);
  Filtering file_run;
  const auto from_file = auto_caps(file, file_run, 12, std::make_unique<CountingSource>(30));
  tool::StreamFrame a;
  tool::StreamFrame b;
  for (int f = 0; f < 30; ++f) {
    ASSERT_TRUE(pipe->read_frame(a));
    ASSERT_TRUE(from_file->read_frame(b));
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(pipe_run.caps->caps(f)->steps, file_run.caps->caps(f)->steps) << f;
  }
  EXPECT_EQ(file.read(), 30);  // the run's own reading, one frame at a time
  EXPECT_NEAR(pipe->measurement().amplitude_hundredths, 400, 40);
}

// The frames before a frame that cannot be read reach the run, and then the problem.
TEST(AutoCapSource, FramesBeforeAProblemReachTheRun) {
  CountingSource stream(30, W, 0, 7);
  Filtering run;
  const auto look = auto_caps(stream, run, 100);
  tool::StreamFrame frame;
  for (int f = 0; f < 7; ++f) ASSERT_TRUE(look->read_frame(frame));
  EXPECT_THROW(look->read_frame(frame), tool::InputError);
}

// Dots on the left of the picture only, after a cut: the left blocks are capped after it, nothing
// before it nor on the right.
TEST(AutoCapSource, CapsFollowTheDotsByBlockAndByScene) {
  const int32_t cut = 40;
  CountingSource stream(80, 128, cut);
  Filtering run;
  const auto look = auto_caps(stream, run, 30);
  tool::StreamFrame frame;
  for (int f = 0; f < 80; ++f) {
    ASSERT_TRUE(look->read_frame(frame));
    const std::shared_ptr<const tool::CapMap> caps = run.caps->caps(f);
    ASSERT_EQ(caps->columns, 3);
    SCOPED_TRACE(f);
    for (int32_t row = 0; row < caps->rows; ++row) {
      if (f < cut) {
        EXPECT_EQ(caps->steps_at(10, row * 16 + 5), 0);
      } else if (f >= cut + 4) {
        // At least the dots' 4 levels: the picture under them is smooth.
        EXPECT_GE(caps->steps_at(10, row * 16 + 5), 4);
        EXPECT_EQ(caps->steps_at(W - 1, row * 16 + 5), 0);
      }
    }
    run.caps->drop_through(f);
  }
  EXPECT_NE(look->note().find("caps up to"), std::string::npos) << look->note();
}

// The cap --measure suggests: raw frames' in the editor's units (4096 for 219 levels), rounded:
// 4.37 levels are 81.7 units.
TEST(AutoCapSource, SuggestedCapsAreRounded) {
  tool::DotMeasurement m;
  m.still_share_basis_points = 5000;
  m.amplitude_hundredths = 291;
  m.cap_hundredths = 437;
  EXPECT_EQ(tool::chosen_cap(m, true), 82);
  EXPECT_EQ(tool::chosen_cap(m, false), 4);
  EXPECT_NE(tool::measurement_text(m, true).find("--max-change 82\n"), std::string::npos);
  m.cap_hundredths = 450;
  EXPECT_EQ(tool::chosen_cap(m, false), 5);
  m.cap_hundredths = 0;
  EXPECT_EQ(tool::chosen_cap(m, true), 0);
}

}  // namespace
