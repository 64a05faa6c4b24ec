/*
 * Turns the dots measured in groups of frames into a cap for each block of each frame. Groups
 * queue up in RegionCaps, caps_for adds up those near one frame into a finished map, and
 * CapsByFrame holds such maps until their frames are written. CapsByFrame locks a mutex around
 * each access to its map; RegionCaps has no lock, so its calls must not overlap with add_groups or
 * forget_before.
 */
#include "tool/measure/region_caps.h"

#include <algorithm>
#include <utility>

namespace tool {

int32_t CapScale::steps(int32_t cap_hundredths) const {
  if (cap_hundredths <= 0) return 0;
  // Half the divisor added first makes the division round to nearest, and 64 bits hold the
  // product. At a multiplier of 1 and a divisor of 100, a cap of 30 gives (30 + 50) / 100 = 0,
  // which the clamp raises to 1.
  const int64_t steps = (int64_t{cap_hundredths} * multiplier + divisor / 2) / divisor;
  return static_cast<int32_t>(std::clamp<int64_t>(steps, 1, INT32_MAX));
}

int32_t CapMap::steps_at(int32_t x, int32_t y) const {
  // Without columns the clamp's upper bound would be -1, below its lower one, which std::clamp
  // does not allow.
  if (columns == 0) return 0;
  const int32_t column = std::clamp((x - DotMeter::MARGIN) / DotMeter::BLOCK_WIDTH, 0, columns - 1);
  const int32_t row = std::clamp((y - DotMeter::MARGIN) / DotMeter::BLOCK_HEIGHT, 0, rows - 1);
  return steps[static_cast<size_t>(row) * columns + column];
}

void RegionCaps::add_groups(int32_t columns, int32_t rows, std::vector<GroupReading> groups) {
  columns_ = columns;
  rows_ = rows;
  for (GroupReading& group : groups) groups_.push_back(std::move(group));
}

CapMap RegionCaps::caps_for(int64_t frame, int64_t scene) const {
  CapMap map;
  map.columns = columns_;
  map.rows = rows_;
  const size_t blocks = static_cast<size_t>(columns_) * rows_;
  map.steps.assign(blocks, 0);
  std::vector<BlockReading> sums(blocks);
  for (const GroupReading& group : groups_) {
    // A group counts as soon as one of its frames touches the window. For frame 100 and a half
    // window of 12, a group of 4 from frame 85 ends at 88 and counts; one from 84 ends at 87 and
    // does not.
    if (group.scene != scene || group.first_frame + group.frames - 1 < frame - half_window_ ||
        group.first_frame > frame + half_window_) {
      continue;
    }
    for (size_t b = 0; b < blocks; ++b) sums[b].add(group.blocks[b]);
  }
  // Each block decides from its own sums where they hold enough still picture, else from its
  // neighbours', one block around and then two; -1 where even those hold too little.
  std::vector<int32_t> caps(blocks, -1);
  std::vector<int32_t> amplitudes;
  BlockReading picture;
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      BlockReading pooled = sums[static_cast<size_t>(r) * columns_ + c];
      // Added before any pooling, so that each block enters the picture's sums once.
      picture.add(pooled);
      for (int32_t reach = 1; reach <= 2 && pooled.still < EVIDENCE_FLOOR; ++reach) {
        // Starts from empty, since the wider square holds the blocks of the narrower one again.
        pooled = BlockReading();
        for (int32_t nr = std::max(0, r - reach); nr <= std::min(rows_ - 1, r + reach); ++nr) {
          for (int32_t nc = std::max(0, c - reach); nc <= std::min(columns_ - 1, c + reach); ++nc) {
            pooled.add(sums[static_cast<size_t>(nr) * columns_ + nc]);
          }
        }
      }
      if (pooled.still < EVIDENCE_FLOOR) continue;
      const int32_t amplitude = amplitude_from_energy(pooled.energy());
      amplitudes.push_back(amplitude);
      caps[static_cast<size_t>(r) * columns_ + c] = cap_for_dots(amplitude, steady_detail_hundredths(pooled));
    }
  }
  // The whole picture's decision, for the blocks left: the strongest tenth of the blocks that
  // decided, as the dots of the clip are read, so that clean parts of the picture do not dilute it.
  int32_t picture_cap = 0;
  if (!amplitudes.empty()) {
    const size_t rank = (amplitudes.size() - 1) * DotMeter::AMPLITUDE_PERCENTILE / 100;
    std::nth_element(amplitudes.begin(), amplitudes.begin() + static_cast<std::ptrdiff_t>(rank), amplitudes.end());
    picture_cap = cap_for_dots(amplitudes[rank], steady_detail_hundredths(picture));
  }
  for (size_t b = 0; b < blocks; ++b) {
    // A block that decided on 0 keeps it; the picture's cap goes to those still at -1.
    const int32_t cap = caps[b] < 0 ? picture_cap : caps[b];
    if (cap == 0) continue;
    map.steps[b] = scale_.steps(cap);
    ++map.capped_blocks;
    map.largest_hundredths = std::max(map.largest_hundredths, cap);
  }
  return map;
}

void RegionCaps::forget_before(int64_t frame) {
  // Stops at the first group still in reach, so it relies on the groups being queued in order.
  while (!groups_.empty() && groups_.front().first_frame + groups_.front().frames - 1 < frame - half_window_) {
    groups_.pop_front();
  }
}

void CapsByFrame::put(int64_t frame, CapMap caps) {
  // Built before the lock is taken, to keep the lock short.
  auto shared = std::make_shared<const CapMap>(std::move(caps));
  std::lock_guard<std::mutex> lock(mutex_);
  caps_[frame] = std::move(shared);
}

std::shared_ptr<const CapMap> CapsByFrame::caps(int64_t frame) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = caps_.find(frame);
    if (found != caps_.end()) return found->second;
  }
  return std::make_shared<const CapMap>();
}

void CapsByFrame::drop_through(int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A map that a reader still holds lives on through its shared pointer.
  caps_.erase(caps_.begin(), caps_.upper_bound(frame));
}

}  // namespace tool
