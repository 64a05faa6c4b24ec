#include "tool/still/still_areas.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tool {
namespace {

// On the editor's scale, where 8-bit video has 4096 / 219 = 18.7 units a level.
//
// sum t^2 >= RATIO sum m^2: grain alone gives a ratio of 3, and over a window of 576 samples one
// beyond 8 does not happen by chance.
constexpr int64_t RATIO = 8;
// Per sample, sum t^2 - 3 sum m^2 (16 times the flipping pattern's power): a pattern of 0.5 levels,
// (4 * 0.5 * 18.7)^2: fainter flips are as often a frame coded apart as dots.
constexpr int64_t FLOOR_PER_SAMPLE = 1399;
// A flash of the one frame moves t one way; the pattern's t averages out: mean^2 <= power / 16.
constexpr int64_t MEAN_SHARE = 16;
// The pattern changes within a few samples across a row and down a column (the filter's own pattern
// alternates down the columns); something that is in the one frame alone (a step of a walker, a frame
// coded apart, an edge that jumps sideways in one frame) changes t smoothly one way or the other.
// (1 2 1) across the row, and down the column, keeps 16 times the power of a smooth t, 6 of grain,
// at most 6.9 of a pattern of 2 to 5 samples: at most 8, each way.
constexpr int64_t SMOOTH_SHARE = 8;
// A sample holds still where its previous and next differ by at most 2 levels.
constexpr int32_t STILL_TOLERANCE = 37;

constexpr int32_t MAX_BLOCKS_ACROSS = (720 + STILL_BLOCK - 1) / STILL_BLOCK;

struct BlockSums {
  int64_t flip_power = 0;     // sum t^2
  int64_t motion_power = 0;   // sum m^2
  int64_t flip_sum = 0;       // sum t
  int64_t smooth_across = 0;  // sum of (t[x-1] + 2 t[x] + t[x+1])^2
  int64_t smooth_down = 0;    // the same down the column
  int64_t samples = 0;

  void add(const BlockSums& o) {
    flip_power += o.flip_power;
    motion_power += o.motion_power;
    flip_sum += o.flip_sum;
    smooth_across += o.smooth_across;
    smooth_down += o.smooth_down;
    samples += o.samples;
  }
};

bool flips_still(const BlockSums& w) {
  if (w.samples == 0 || w.flip_power == 0) return false;
  if (w.flip_power < RATIO * w.motion_power) return false;
  if (w.flip_power - 3 * w.motion_power < FLOOR_PER_SAMPLE * w.samples) return false;
  if (w.smooth_across > SMOOTH_SHARE * w.flip_power || w.smooth_down > SMOOTH_SHARE * w.flip_power) return false;
  return MEAN_SHARE * w.flip_sum * w.flip_sum <= w.samples * w.flip_power;
}

// (a + 2b + c) / 4 rounded half up, for values of either sign.
int16_t temporal_mean(int32_t prev, int32_t current, int32_t next) {
  const int32_t sum = prev + 2 * current + next + 2;
  return static_cast<int16_t>(sum >= 0 ? sum / 4 : -((-sum + 3) / 4));
}

class Stage {
 public:
  explicit Stage(const StillPlanes& p) : p_(p), across_((p.width + STILL_BLOCK - 1) / STILL_BLOCK) {}

  int64_t run() {
    const int32_t down = (p_.height + STILL_BLOCK - 1) / STILL_BLOCK;
    if (down == 0 || across_ == 0) return 0;
    sum_row(0);
    if (down > 1) sum_row(1);
    int64_t settled = 0;
    for (int32_t by = 0; by < down; ++by) {
      if (by >= 1 && by + 1 < down) sum_row(by + 1);
      for (int32_t bx = 0; bx < across_; ++bx) {
        BlockSums window;
        for (int32_t y = std::max(by - 1, 0); y <= std::min(by + 1, down - 1); ++y) {
          for (int32_t x = std::max(bx - 1, 0); x <= std::min(bx + 1, across_ - 1); ++x) window.add(row(y)[x]);
        }
        if (flips_still(window)) settled += settle_block(bx, by);
      }
    }
    return settled;
  }

 private:
  BlockSums* row(int32_t by) { return rows_[by % 3]; }

  // t of the sample at row offset `at`, column x.
  int64_t flip(int64_t at, int32_t x) const {
    return 2 * int64_t{p_.current[at + x]} - p_.prev[at + x] - p_.next[at + x];
  }

  void sum_row(int32_t by) {
    BlockSums* sums = row(by);
    const int32_t y_end = std::min(p_.height, (by + 1) * STILL_BLOCK);
    for (int32_t bx = 0; bx < across_; ++bx) {
      BlockSums s;
      const int32_t x_end = std::min(p_.width, (bx + 1) * STILL_BLOCK);
      for (int32_t y = by * STILL_BLOCK; y < y_end; ++y) {
        const int64_t at = int64_t{y} * p_.pitch;
        const int64_t above = int64_t{std::max(y - 1, 0)} * p_.pitch;
        const int64_t below = int64_t{std::min(y + 1, p_.height - 1)} * p_.pitch;
        for (int32_t x = bx * STILL_BLOCK; x < x_end; ++x) {
          const int64_t t = flip(at, x);
          const int64_t m = int64_t{p_.prev[at + x]} - p_.next[at + x];
          const int64_t across = flip(at, std::max(x - 1, 0)) + 2 * t + flip(at, std::min(x + 1, p_.width - 1));
          const int64_t down = flip(above, x) + 2 * t + flip(below, x);
          s.flip_power += t * t;
          s.motion_power += m * m;
          s.flip_sum += t;
          s.smooth_across += across * across;
          s.smooth_down += down * down;
          ++s.samples;
        }
      }
      sums[bx] = s;
    }
  }

  int64_t settle_block(int32_t bx, int32_t by) {
    int64_t settled = 0;
    const int32_t y_end = std::min(p_.height, (by + 1) * STILL_BLOCK);
    const int32_t x_end = std::min(p_.width, (bx + 1) * STILL_BLOCK);
    for (int32_t y = by * STILL_BLOCK; y < y_end; ++y) {
      const int64_t at = int64_t{y} * p_.pitch;
      for (int32_t x = bx * STILL_BLOCK; x < x_end; ++x) {
        const int32_t prev = p_.prev[at + x], next = p_.next[at + x];
        if (std::abs(prev - next) > STILL_TOLERANCE) continue;
        p_.filtered[at + x] = temporal_mean(prev, p_.current[at + x], next);
        if (p_.settled != nullptr) p_.settled[at + x] = 1;
        ++settled;
      }
    }
    return settled;
  }

  const StillPlanes& p_;
  const int32_t across_;
  BlockSums rows_[3][MAX_BLOCKS_ACROSS];
};

}  // namespace

int64_t settle_still_areas(const StillPlanes& planes) {
  if (planes.width > MAX_BLOCKS_ACROSS * STILL_BLOCK) throw std::logic_error("a frame wider than the filter takes");
  if (planes.settled != nullptr) {
    for (int32_t r = 0; r < planes.height; ++r)
      std::fill_n(planes.settled + int64_t{r} * planes.pitch, planes.width, 0);
  }
  if (planes.prev == planes.next) return 0;
  return Stage(planes).run();
}

}  // namespace tool
