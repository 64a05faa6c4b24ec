// The look-ahead of --max-change auto on a pipe: how far it reads ahead, and that the run gets every
// frame as the stream had it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tool/run/dot_look.h"

namespace {

constexpr int32_t W = 96;
constexpr int32_t H = 64;

// Frames of y values with dots of 4 levels on a still picture; counts how many frames were read.
class CountingSource : public tool::FrameSource {
 public:
  explicit CountingSource(int32_t frames) : frames_(frames) {}
  // Two bytes a pixel, as a 16-bit mono plane is stored.
  const tool::FrameLayout& layout() const override { return layout_; }
  bool read_frame(tool::StreamFrame& frame) override {
    if (read_ == frames_) return false;
    frame.marker_params = " " + std::to_string(read_);
    frame.data.assign(size_t{W} * H * 2, 0);
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const double phase = 2 * 3.14159265358979 * (227.5 / 858 * x - 0.25 * y + 0.5 * read_);
        const double level = 100 + 20 * std::sin(x / 9.0) + 4 * std::cos(phase);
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
  int32_t read_ = 0;
  tool::FrameLayout layout_ =
      tool::planar_frame_layout(W, H, tool::PlanarSampling{16, 0, 0, false}, tool::SampleRange::video);
};

TEST(LookAheadSource, ReadsAtMostItsWindowAheadAndGivesEveryFrameInOrder) {
  const int32_t window = 10;
  CountingSource stream(25);
  tool::LookAheadSource look(stream, window);
  EXPECT_EQ(stream.read(), window);
  tool::StreamFrame frame;
  for (int32_t given = 0; given < 25; ++given) {
    ASSERT_TRUE(look.read_frame(frame));
    EXPECT_EQ(frame.marker_params, " " + std::to_string(given));
    EXPECT_LE(stream.read(), std::max(window, given + 1));
  }
  EXPECT_FALSE(look.read_frame(frame));
}

TEST(LookAheadSource, MeasuresWhatAFirstPassMeasures) {
  CountingSource piped(30);
  tool::LookAheadSource look(piped, 12);
  CountingSource file(30);
  const tool::DotMeasurement first_pass = tool::measure_frames(file, 12);
  EXPECT_EQ(file.read(), 12);
  EXPECT_EQ(look.measurement().amplitude_hundredths, first_pass.amplitude_hundredths);
  EXPECT_EQ(look.measurement().suggested_cap, first_pass.suggested_cap);
  EXPECT_NEAR(first_pass.amplitude_hundredths, 400, 40);
  EXPECT_EQ(tool::chosen_cap(first_pass, false), first_pass.suggested_cap);
  // Raw frames' caps are in the editor's units: 4096 of them for 219 levels.
  EXPECT_NEAR(tool::chosen_cap(first_pass, true), first_pass.amplitude_hundredths * 1.5 / 100 * 4096 / 219, 1);
}

TEST(LookAheadSource, AShortStreamIsHeldWhole) {
  CountingSource stream(3);
  tool::LookAheadSource look(stream, 10);
  EXPECT_EQ(stream.read(), 3);
  EXPECT_FALSE(look.measurement().measurable());
  EXPECT_EQ(tool::chosen_cap(look.measurement(), false), 0);
  tool::StreamFrame frame;
  int32_t frames = 0;
  while (look.read_frame(frame)) ++frames;
  EXPECT_EQ(frames, 3);
}

}  // namespace
