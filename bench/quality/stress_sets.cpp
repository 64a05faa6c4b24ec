/*
 * Builds test footage from a source picture: panned and held make new frame lists, while the other
 * functions change an RGB frame or YUV planes in place. The in-place ones can be chained, and
 * their order matters: dotted_logo greys the whole frame before it paints, so colour added earlier
 * is lost. Grain comes from a generator seeded per call, so equal seeds repeat the same noise.
 */
#include "stress_sets.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quality {
namespace {

// The weights sum to 1, so a grey pixel keeps its level.
double luma_of(const uint8_t* rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; }

// A 64-bit linear congruential generator (Knuth's MMIX constants): the same numbers on every machine.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  // Uniform in (0, 1).
  double uniform() {
    // Unsigned overflow wraps at 2^64, which is the generator's modulus.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits fill a double's precision; the added half keeps the result above 0, so the
    // logarithm in normal() stays finite.
    return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
  }
  // Standard normal, by Box and Muller.
  double normal() {
    // This draw has its own statement, which fixes the order of the two draws for a given seed.
    const double r = std::sqrt(-2 * std::log(uniform()));
    return r * std::cos(2 * 3.14159265358979323846 * uniform());
  }

 private:
  uint64_t state_;
};

}  // namespace

std::vector<RgbFrame> panned(const RgbFrame& wide, int32_t width, int32_t frames, int32_t speed) {
  // The last frame's window starts at speed * (frames - 1): 720 columns, 10 frames and speed 4
  // need 756.
  if (wide.width < width + speed * (frames - 1)) throw std::runtime_error("the panned picture is too narrow");
  std::vector<RgbFrame> out;
  for (int32_t f = 0; f < frames; ++f) {
    RgbFrame frame;
    frame.width = width;
    frame.height = wide.height;
    frame.rgb.resize(static_cast<size_t>(width) * wide.height * 3);
    for (int32_t y = 0; y < wide.height; ++y) {
      const uint8_t* from = &wide.rgb[3 * (static_cast<size_t>(y) * wide.width + static_cast<size_t>(speed * f))];
      std::copy(from, from + 3 * width, &frame.rgb[3 * static_cast<size_t>(y) * width]);
    }
    out.push_back(std::move(frame));
  }
  return out;
}

std::vector<RgbFrame> held(const RgbFrame& frame, int32_t frames) {
  return std::vector<RgbFrame>(static_cast<size_t>(frames), frame);
}

void desaturate(RgbFrame& frame) {
  for (size_t i = 0; i < frame.rgb.size(); i += 3) {
    const auto grey = static_cast<uint8_t>(std::lround(luma_of(&frame.rgb[i])));
    frame.rgb[i] = frame.rgb[i + 1] = frame.rgb[i + 2] = grey;
  }
}

void dotted_logo(RgbFrame& frame, int32_t percent) {
  desaturate(frame);
  // Of the frame's proportions, so that its area is the share asked for.
  const double side = std::sqrt(percent / 100.0);
  // At 25 percent the side is 0.5, so a 720x480 frame gets a 360x240 logo, a quarter of the area.
  const int32_t w = static_cast<int32_t>(std::lround(frame.width * side));
  const int32_t h = static_cast<int32_t>(std::lround(frame.height * side));
  const int32_t x0 = (frame.width - w) / 2, y0 = (frame.height - h) / 2;
  // 75% bars: yellow, cyan, green, magenta, red, blue.
  static const uint8_t BARS[6][3] = {{191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                     {191, 0, 191}, {191, 0, 0},   {0, 0, 191}};
  for (int32_t y = y0; y < y0 + h; ++y) {
    for (int32_t x = x0; x < x0 + w; ++x) {
      // Integer division cuts the width into six bars: at w = 360, columns 0 to 59 give bar 0 and
      // column 359 gives bar 5.
      const uint8_t* bar = BARS[std::min(5, 6 * (x - x0) / std::max(w, 1))];
      std::copy(bar, bar + 3, &frame.rgb[3 * (static_cast<size_t>(y) * frame.width + x)]);
    }
  }
}

void letterbox(RgbFrame& frame, int32_t rows) {
  const size_t row_bytes = 3 * static_cast<size_t>(frame.width);
  // rows must lie between 0 and the frame's height, as both fills count whole rows inward from the
  // buffer's ends.
  std::fill(frame.rgb.begin(), frame.rgb.begin() + static_cast<std::ptrdiff_t>(rows * row_bytes), 0);
  std::fill(frame.rgb.end() - static_cast<std::ptrdiff_t>(rows * row_bytes), frame.rgb.end(), 0);
}

void add_grain(YuvPlanes& planes, double rms, uint64_t seed) {
  Numbers numbers(seed);
  for (double& y : planes.y) y += rms * numbers.normal();
}

void scale_chroma(YuvPlanes& planes, double gain) {
  for (double& u : planes.u) u *= gain;
  for (double& v : planes.v) v *= gain;
}

}  // namespace quality
