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
  return static_cast<int32_t>(std::min<int64_t>(integer_sqrt(hundredths_squared), INT32_MAX));
}

namespace {

int64_t saturated_sum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : -INT64_MAX;  // so that every sum can be negated
}

}  // namespace

void BlockReading::add(const BlockReading& other) {
  still = saturated_sum(still, other.still);
  apart = saturated_sum(apart, other.apart);
  adjacent = saturated_sum(adjacent, other.adjacent);
  steady = saturated_sum(steady, other.steady);
  changes = saturated_sum(changes, other.changes);
}

int64_t BlockReading::energy() const {
  if (still == 0) return 0;
  // The sum of N products of two differences whose noise does not correlate has a standard error of
  // about the differences' mean square times the square root of N.
  const int64_t dots = std::max<int64_t>(0, std::min(apart, -adjacent));
  if (dots / SIGNIFICANCE < changes / std::max<int64_t>(1, integer_sqrt(still))) return 0;
  return dots / still;
}

int32_t steady_detail_hundredths(const BlockReading& reading) {
  // The sum f1 + f2 is twice the steady picture where the dots cancel, as a difference is twice the
  // dots: the same scale gives both in levels.
  if (reading.still == 0) return 0;
  return amplitude_from_energy(reading.steady / reading.still);
}

namespace {

// Dots fainter than this (hundredths of a level) gain too little from filtering to risk it.
constexpr int32_t FAINTEST_FILTERED = 30;
// The cap as a multiple of the amplitude, in hundredths: CAP_OVER_DETAIL where the steady detail
// is DETAIL_FINE (hundredths of a level) or more, and CAP_PER_FLATNESS more for each hundredth of a
// level it falls short of that: a flat picture loses nothing to the filter, a detailed one its detail.
constexpr int32_t CAP_OVER_DETAIL = 120;
constexpr int32_t DETAIL_FINE = 100;
constexpr int32_t CAP_PER_FLATNESS = 6;

}  // namespace

int32_t cap_for_dots(int32_t amplitude_hundredths, int32_t detail_hundredths) {
  if (amplitude_hundredths < FAINTEST_FILTERED) return 0;
  const int32_t flatness = DETAIL_FINE - std::clamp(detail_hundredths, 0, DETAIL_FINE);
  const int64_t factor = CAP_OVER_DETAIL + CAP_PER_FLATNESS * flatness;
  return static_cast<int32_t>(std::min<int64_t>((amplitude_hundredths * factor + 50) / 100, INT32_MAX));
}

std::string hundredths_text(int64_t value) {
  std::string digits = std::to_string(value % 100);
  if (digits.size() < 2) digits = "0" + digits;
  return std::to_string(value / 100) + "." + digits;
}

DotMeter::DotMeter(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      columns_(width < SMALLEST_WIDTH ? 0 : (width - 2 * MARGIN - 1) / BLOCK_WIDTH),
      rows_(height < SMALLEST_HEIGHT ? 0 : (height - 2 * MARGIN - 1) / BLOCK_HEIGHT) {
  if (columns_ == 0 || rows_ == 0) columns_ = rows_ = 0;
}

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
  if (frames_ > 1 && starts_scene(low_pass)) {
    ++scene_;
    scene_start_ = frames_ - 1;
  }
  low_passes_.push_back(std::move(low_pass));
  IntPlane band;
  dot_band_pass(sixteenths, band);
  bands_.push_back(std::move(band));
  if (low_passes_.size() > 4) {
    low_passes_.pop_front();
    bands_.pop_front();
  }
  if (frames_ > 1) {
    const bool held = sixteenths.values == previous_.values;
    held_pairs_ += held ? 1 : 0;
    held_.push_back(held);
    if (held_.size() > 3) held_.pop_front();
  }
  previous_ = std::move(sixteenths);
  // A group lies within one scene: its frames hold still, which a cut never does.
  if (held_.size() == 3 && !held_[0] && !held_[1] && !held_[2] && frames_ - 4 >= scene_start_) measure_group(4);
}

bool DotMeter::starts_scene(const IntPlane& low_pass) const {
  if (columns_ == 0) return false;
  const IntPlane& before = low_passes_.back();
  const int32_t block_samples = BLOCK_WIDTH * BLOCK_HEIGHT;
  int32_t changed = 0;
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      const int32_t bx = MARGIN + c * BLOCK_WIDTH;
      const int32_t by = MARGIN + r * BLOCK_HEIGHT;
      int64_t mean_now = 0;
      int64_t mean_before = 0;
      for (int32_t y = by; y < by + BLOCK_HEIGHT; ++y) {
        const int32_t* now = &low_pass.values[static_cast<size_t>((y - 2) * width_ + bx - 2)];
        const int32_t* then = &before.values[static_cast<size_t>((y - 2) * width_ + bx - 2)];
        for (int32_t x = 0; x < BLOCK_WIDTH; ++x) {
          mean_now += now[x];
          mean_before += then[x];
        }
      }
      mean_now /= block_samples;
      mean_before /= block_samples;
      int64_t moved = 0;
      for (int32_t y = by; y < by + BLOCK_HEIGHT; ++y) {
        const int32_t* now = &low_pass.values[static_cast<size_t>((y - 2) * width_ + bx - 2)];
        const int32_t* then = &before.values[static_cast<size_t>((y - 2) * width_ + bx - 2)];
        for (int32_t x = 0; x < BLOCK_WIDTH; ++x) {
          const int64_t d = (now[x] - mean_now) - (then[x] - mean_before);
          moved += d < 0 ? -d : d;
        }
      }
      // The low-pass is a sum of 16 samples.
      if (moved > int64_t{CUT_TOLERANCE} * 16 * block_samples) ++changed;
    }
  }
  return changed * 100 > CUT_PERCENT * columns_ * rows_;
}

void DotMeter::finish() {
  // Three frames are the fewest that tell dots from motion: their two differences, where the dots
  // reverse, against a slow steady motion that keeps its sign.
  if (frames_ == 3 && held_.size() == 2 && !held_[0] && !held_[1] && scene_start_ == 0) measure_group(3);
}

void DotMeter::measure_group(int32_t frames) {
  ++groups_;
  GroupReading group;
  group.first_frame = frames_ - frames;
  group.frames = frames;
  group.scene = scene_;
  group.blocks.resize(static_cast<size_t>(columns_) * rows_);
  const int32_t tolerance = STILL_TOLERANCE * 16;  // the low-pass is a sum of 16 samples
  const int32_t* lows[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int32_t f = 0; f < frames; ++f) lows[f] = low_passes_[static_cast<size_t>(f)].values.data();
  const int32_t* b0 = bands_[0].values.data();
  const int32_t* b1 = bands_[1].values.data();
  const int32_t* b2 = bands_[2].values.data();
  const int32_t* b3 = bands_[frames == 4 ? 3 : 2].values.data();
  const int32_t block_samples = BLOCK_WIDTH * BLOCK_HEIGHT;
  const int64_t w = width_;
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      const int32_t bx = MARGIN + c * BLOCK_WIDTH;
      const int32_t by = MARGIN + r * BLOCK_HEIGHT;
      samples_looked_at_ += block_samples;
      // A change of brightness over the whole block (flicker, a fade) is not motion: each frame's
      // low-pass is compared after taking away its mean over the block. The 4x4 low-pass starting 2
      // samples up and left is centred on the sample.
      int64_t means[4] = {0, 0, 0, 0};
      for (int32_t f = 0; f < frames; ++f) {
        for (int32_t y = by; y < by + BLOCK_HEIGHT; ++y) {
          const int32_t* row = lows[f] + (y - 2) * w + (bx - 2);
          for (int32_t x = 0; x < BLOCK_WIDTH; ++x) means[f] += row[x];
        }
        means[f] /= block_samples;
      }
      BlockReading reading;
      for (int32_t y = by; y < by + BLOCK_HEIGHT; ++y) {
        const int64_t low_row = (y - 2) * w + (bx - 2);
        const int64_t band_row = y * w + bx;
        for (int32_t x = 0; x < BLOCK_WIDTH; ++x) {
          int64_t lowest = lows[0][low_row + x] - means[0];
          int64_t highest = lowest;
          for (int32_t f = 1; f < frames; ++f) {
            const int64_t v = lows[f][low_row + x] - means[f];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
          }
          if (highest - lowest > tolerance) continue;
          ++reading.still;
          const int64_t i = band_row + x;
          const int64_t first = b1[i] - b0[i];
          const int64_t middle = b2[i] - b1[i];
          const int64_t sum = b1[i] + b2[i];
          reading.adjacent += first * middle;
          // Three frames have no pair two frames apart: the product of opposite phases stands in.
          reading.apart += frames == 4 ? first * (b3[i] - b2[i]) : -first * middle;
          reading.steady += sum * sum;
          reading.changes += first * first;
        }
      }
      if (reading.still * 100 < int64_t{block_samples} * STILL_BLOCK_PERCENT) continue;
      still_samples_used_ += reading.still;
      block_energies_.push_back(reading.energy());
      clip_total_.add(reading);
      group.blocks[static_cast<size_t>(r) * columns_ + c] = reading;
    }
  }
  new_groups_.push_back(std::move(group));
}

std::vector<GroupReading> DotMeter::take_groups() {
  std::vector<GroupReading> groups;
  groups.swap(new_groups_);
  return groups;
}

DotMeasurement DotMeter::result() const {
  DotMeasurement m;
  m.frames = frames_;
  m.groups = groups_;
  m.width = width_;
  m.height = height_;
  if (columns_ == 0) {
    m.unmeasured = Unmeasured::frames_too_small;
  } else if (frames_ < 3 || (frames_ == 3 && groups_ == 0 && held_pairs_ == 0)) {
    m.unmeasured = Unmeasured::too_few_frames;
  } else if (held_pairs_ == frames_ - 1) {
    m.unmeasured = Unmeasured::all_held;
  }
  if (block_energies_.empty() || samples_looked_at_ == 0) return m;
  m.still_share_basis_points = static_cast<int32_t>(still_samples_used_ * 10000 / samples_looked_at_);
  if (m.still_share_basis_points == 0) m.still_share_basis_points = 1;
  std::vector<int64_t> energies = block_energies_;
  const size_t rank = (energies.size() - 1) * AMPLITUDE_PERCENTILE / 100;
  std::nth_element(energies.begin(), energies.begin() + static_cast<std::ptrdiff_t>(rank), energies.end());
  m.amplitude_hundredths = amplitude_from_energy(energies[rank]);
  m.detail_hundredths = steady_detail_hundredths(clip_total_);
  m.cap_hundredths = cap_for_dots(m.amplitude_hundredths, m.detail_hundredths);
  return m;
}

}  // namespace tool
