// --max-change auto by region and by scene: the cap of each block of a frame, from what the dot
// meter (tool/measure/dot_meter.h) found there over a window of frames around it.
//
// For frame n the groups of frames that lie within half a window of it and in its scene are
// added up block by block; each block's dots and steady detail give its cap (cap_for_dots). A block
// with less than EVIDENCE_FLOOR still samples so added up takes the sums of its neighbours, one block
// around and then two, and with less still the whole picture's decision (the strongest tenth of the
// blocks that decided); where no block decided, it is left as it came. So a cut starts
// again from the new scene's own frames, dots that grow or fade are followed, and a dotted logo or a
// clean half of the picture gets its own cap, unaffected by the rest of the frame.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tool/measure/dot_meter.h"

namespace tool {

// How a cap in hundredths of a level becomes steps of the output's samples: steps = hundredths *
// multiplier / divisor, rounded, and at least 1 for any cap above 0.
struct CapScale {
  int64_t multiplier = 1;
  int64_t divisor = 100;
  // B-bit samples: 2^(B-8) steps a level.
  static CapScale for_bit_depth(int32_t bit_depth) { return CapScale{int64_t{1} << (bit_depth - 8), 100}; }
  // The editor's scale of raw frames: 4096 units for 219 levels.
  static CapScale editor_units() { return CapScale{4096, 219 * 100}; }
  int32_t steps(int32_t cap_hundredths) const;
};

// The caps of one frame, block by block of the meter's grid, in steps of the output; samples
// outside the grid (the frame's margins) take the nearest block's. Without blocks every cap is 0.
struct CapMap {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<int32_t> steps;  // rows x columns
  // Blocks with a cap above 0, and the largest cap in hundredths of a level.
  int32_t capped_blocks = 0;
  int32_t largest_hundredths = 0;

  int32_t steps_at(int32_t x, int32_t y) const;
};

class RegionCaps {
 public:
  // Frames on each side of a frame whose groups decide its caps.
  explicit RegionCaps(int32_t half_window, CapScale scale) : half_window_(half_window), scale_(scale) {}

  // Still samples a block's sums must hold to decide its cap alone: twelve groups of a still block.
  static constexpr int64_t EVIDENCE_FLOOR = 12 * DotMeter::BLOCK_WIDTH * DotMeter::BLOCK_HEIGHT * 9 / 10;

  // Groups as the meter gives them, in order, on a grid of columns x rows blocks.
  void add_groups(int32_t columns, int32_t rows, std::vector<GroupReading> groups);
  // The caps of frame n of the given scene, from the groups added so far.
  CapMap caps_for(int64_t frame, int64_t scene) const;
  // Groups that no frame from `frame` on can use are dropped.
  void forget_before(int64_t frame);

 private:
  int32_t half_window_;
  CapScale scale_;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  std::deque<GroupReading> groups_;
};

// The caps of the frames handed to a run and not yet written, by frame number: filled as frames are
// read, taken as they are made (on any thread), dropped as they are written.
class CapsByFrame {
 public:
  void put(int64_t frame, CapMap caps);
  // The caps of a frame put and not yet dropped; an empty map (every cap 0) for any other.
  std::shared_ptr<const CapMap> caps(int64_t frame) const;
  // Drops the frames up to and including `frame`.
  void drop_through(int64_t frame);

 private:
  mutable std::mutex mutex_;
  std::map<int64_t, std::shared_ptr<const CapMap>> caps_;
};

}  // namespace tool
