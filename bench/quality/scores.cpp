/*
 * Scores a filter's output by per-sample luma differences, summed over the frames the compared
 * clips share and turned into ratios at the end. score builds two planes of differences for each
 * frame, input minus reference and output minus reference, and passes both through
 * dot_band_energy; share_moved compares input and output directly. Clips of unequal width or
 * height end in an exception before a sample is read, while surplus frames of a longer clip are
 * ignored.
 */
#include "scores.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quality {
namespace {

// The energy of a plane of differences through the dot band: (-1, 0, 2, 0, -1) across and down,
// which passes the subcarrier's pattern and stops flat areas.
double dot_band_energy(const std::vector<double>& d, int32_t width, int32_t height) {
  // The taps reach two samples to either side, so a border of two is left out and a plane under 5
  // wide or high gives 0.
  double energy = 0;
  for (int32_t y = 2; y + 2 < height; ++y) {
    for (int32_t x = 2; x + 2 < width; ++x) {
      auto across = [&](int32_t row) {
        const double* r = &d[static_cast<size_t>(row) * width];
        return 2 * r[x] - r[x - 2] - r[x + 2];
      };
      const double v = 2 * across(y) - across(y - 2) - across(y + 2);
      energy += v * v;
    }
  }
  return energy;
}

size_t frames_in_common(const Clip& a, const Clip& b) {
  if (a.width != b.width || a.height != b.height) throw std::runtime_error("clips of different sizes");
  return std::min(a.luma.size(), b.luma.size());
}

}  // namespace

Score score(const Clip& reference, const Clip& input, const Clip& output) {
  const size_t frames = std::min(frames_in_common(reference, input), frames_in_common(reference, output));
  double squared = 0;
  double band_left = 0, band_before = 0;
  size_t samples = 0;
  for (size_t f = 0; f < frames; ++f) {
    const size_t n = reference.luma[f].size();
    std::vector<double> before(n), after(n);
    for (size_t i = 0; i < n; ++i) {
      before[i] = double{input.luma[f][i]} - reference.luma[f][i];
      after[i] = double{output.luma[f][i]} - reference.luma[f][i];
      squared += after[i] * after[i];
    }
    samples += n;
    band_before += dot_band_energy(before, reference.width, reference.height);
    band_left += dot_band_energy(after, reference.width, reference.height);
  }
  Score s;
  const double mse = squared / static_cast<double>(samples);
  // Equal planes would divide by zero, so 99.99 stands for a perfect match; an mse of 1 gives
  // about 48.13 dB.
  s.psnr_db = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.99;
  s.dot_energy_left = band_before > 0 ? band_left / band_before : 0;
  return s;
}

double share_moved(const Clip& input, const Clip& output) {
  const size_t frames = frames_in_common(input, output);
  size_t moved = 0, samples = 0;
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = 0; i < input.luma[f].size(); ++i) moved += input.luma[f][i] != output.luma[f][i];
    samples += input.luma[f].size();
  }
  return samples > 0 ? static_cast<double>(moved) / static_cast<double>(samples) : 0;
}

}  // namespace quality
