#include "tool/measure/dot_meter.h"

#include <algorithm>
#include <utility>

namespace tool {
namespace {

// n * m / d without overflow for n up to 2^62 and m * d below 2^62.
int64_t scaled(int64_t n, int64_t m, int64_t d) { return (n / d) * m + (n % d) * m / d; }

int64_t integer_sqrt(int64_t n) {
  if (n <= 0) return 0;
  int64_t r = 0;
  int64_t bit = int64_t{1} << 62;
  while (bit > n) bit >>= 2;
  while (bit != 0) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

}  // namespace

int32_t amplitude_from_energy(int64_t energy) {
  // A difference of two frames is twice the dots, d = A cos(phase) in sixteenths of a level; through
  // the band-pass its product with the same pattern two frames on has the mean (2 G 16 A)^2 / 2, so
  // A^2 = energy / (512 G^2) levels^2, and (100 A)^2 = energy * 10^4 * 100 / (512 * 100 G^2).
  const int64_t hundredths_squared = scaled(energy, 1000000, 512 * DOT_BAND_GAIN_SQUARED_HUNDREDTHS);
  return static_cast<int32_t>(integer_sqrt(hundredths_squared));
}

DotMeter::DotMeter(int32_t width, int32_t height) : width_(width), height_(height) {}

void DotMeter::add_frame(const uint16_t* samples, int64_t stride, int32_t bit_depth) {
  IntPlane plane(width_, height_);
  for (int32_t y = 0; y < height_; ++y) {
    const uint16_t* row = samples + y * stride;
    for (int32_t x = 0; x < width_; ++x) {
      // Sixteenths of a level: 2^(B-8) steps make a level.
      const int32_t value = row[x];
      plane.at(x, y) = bit_depth <= 12 ? value << (12 - bit_depth) : value >> (bit_depth - 12);
    }
  }
  add_plane(std::move(plane));
}

void DotMeter::add_frame(const uint8_t* samples, int64_t stride) {
  IntPlane plane(width_, height_);
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* row = samples + y * stride;
    for (int32_t x = 0; x < width_; ++x) plane.at(x, y) = int32_t{row[x]} << 4;
  }
  add_plane(std::move(plane));
}

void DotMeter::add_editor_frame(const int16_t* y, int64_t pitch) {
  IntPlane plane(width_, height_);
  for (int32_t row = 0; row < height_; ++row) {
    const int16_t* values = y + row * pitch;
    // 4096 steps of y span the 219 levels from black to white; the offset of black does not matter
    // to differences. Rounded to the nearest sixteenth, halves up.
    for (int32_t x = 0; x < width_; ++x) plane.at(x, row) = (int32_t{values[x]} * 219 + 128) >> 8;
  }
  add_plane(std::move(plane));
}

void DotMeter::add_plane(IntPlane&& sixteenths) {
  ++frames_;
  IntPlane low_pass;
  box_sum_4x4(sixteenths, low_pass);
  low_passes_.push_back(std::move(low_pass));
  if (low_passes_.size() > 4) low_passes_.pop_front();
  if (frames_ > 1) {
    IntPlane difference(width_, height_);
    bool held = true;
    for (size_t i = 0; i < difference.values.size(); ++i) {
      difference.values[i] = sixteenths.values[i] - previous_.values[i];
      held = held && difference.values[i] == 0;
    }
    IntPlane band;
    dot_band_pass(difference, band);
    differences_.push_back(std::move(band));
    held_.push_back(held);
    if (differences_.size() > 3) {
      differences_.pop_front();
      held_.pop_front();
    }
  }
  previous_ = std::move(sixteenths);
  if (differences_.size() == 3 && !held_[0] && !held_[1] && !held_[2]) measure_group();
}

void DotMeter::measure_group() {
  ++groups_;
  // Samples whose low-pass and band-pass windows lie inside the frame.
  const int32_t left = 2;
  const int32_t top = 2;
  const int32_t right = width_ - 3;
  const int32_t bottom = height_ - 3;
  const int32_t tolerance = STILL_TOLERANCE * 16;  // the low-pass is a sum of 16 samples
  const IntPlane& first = differences_[0];
  const IntPlane& middle = differences_[1];
  const IntPlane& last = differences_[2];
  const int32_t block_samples = BLOCK_WIDTH * BLOCK_HEIGHT;
  for (int32_t by = top; by + BLOCK_HEIGHT <= bottom; by += BLOCK_HEIGHT) {
    for (int32_t bx = left; bx + BLOCK_WIDTH <= right; bx += BLOCK_WIDTH) {
      samples_looked_at_ += block_samples;
      // A change of brightness over the whole block (flicker, a fade) is not motion: each frame's
      // low-pass is compared after taking away its mean over the block.
      int64_t means[4] = {0, 0, 0, 0};
      for (size_t f = 0; f < 4; ++f) {
        for (int32_t y = by; y < by + BLOCK_HEIGHT; ++y) {
          for (int32_t x = bx; x < bx + BLOCK_WIDTH; ++x) means[f] += low_passes_[f].at(x - 2, y - 2);
        }
        means[f] /= block_samples;
      }
      int64_t still = 0;
      int64_t apart = 0;     // first x last: the dots in phase
      int64_t adjacent = 0;  // first x middle: the dots in opposite phase
      for (int32_t y = by; y < by + BLOCK_HEIGHT; ++y) {
        for (int32_t x = bx; x < bx + BLOCK_WIDTH; ++x) {
          // The 4x4 low-pass starting 2 samples up and left is centred on the sample.
          int64_t lowest = low_passes_[0].at(x - 2, y - 2) - means[0];
          int64_t highest = lowest;
          for (size_t f = 1; f < 4; ++f) {
            const int64_t v = low_passes_[f].at(x - 2, y - 2) - means[f];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
          }
          if (highest - lowest > tolerance) continue;
          ++still;
          apart += int64_t{first.at(x, y)} * last.at(x, y);
          adjacent += int64_t{first.at(x, y)} * middle.at(x, y);
        }
      }
      if (still * 100 < int64_t{block_samples} * STILL_BLOCK_PERCENT) continue;
      still_samples_used_ += still;
      const int64_t energy = std::max<int64_t>(0, std::min(apart, -adjacent)) / still;
      block_energies_.push_back(energy);
    }
  }
}

DotMeasurement DotMeter::result() const {
  DotMeasurement m;
  m.frames = frames_;
  m.groups = groups_;
  if (block_energies_.empty() || samples_looked_at_ == 0) return m;
  m.still_share_basis_points = static_cast<int32_t>(still_samples_used_ * 10000 / samples_looked_at_);
  if (m.still_share_basis_points == 0) m.still_share_basis_points = 1;
  std::vector<int64_t> energies = block_energies_;
  const size_t rank = (energies.size() - 1) * AMPLITUDE_PERCENTILE / 100;
  std::nth_element(energies.begin(), energies.begin() + static_cast<std::ptrdiff_t>(rank), energies.end());
  m.amplitude_hundredths = amplitude_from_energy(energies[rank]);
  if (m.amplitude_hundredths >= FAINTEST_FILTERED) {
    m.suggested_cap = std::max(1, (m.amplitude_hundredths * CAP_PER_AMPLITUDE + 5000) / 10000);
  }
  return m;
}

}  // namespace tool
