// The still-area stage of the tool's frame path: where the picture holds still across the frame
// before and the frame after but for a pattern that flips from each frame to the next (the dots of
// composite video, whose phase turns half a cycle a frame), the temporal mean
// (previous + 2 current + next) / 4 cancels that pattern exactly and keeps the picture; elsewhere the
// column filter's result stands.
//
// It works on the luma planes the column filter read and wrote, on the editor's scale, after the
// filter and before the output frame is made, and decides in integers alone, so that every build
// and both runs (the plug-in frame by frame, and the threaded run) give the same samples.
//
// The decision is taken for blocks of STILL_BLOCK x STILL_BLOCK samples from the window of the block
// and its eight neighbours, on two figures of each sample: t = 2 current - previous - next, which a
// flipping pattern makes four times its amplitude, and m = previous - next, which motion makes and
// the pattern does not. In a still picture with grain alone t and m are independent, with
// E[t^2] = 3 E[m^2]; a window takes the mean where
//   - the flip outweighs what grain and motion explain many times over (sum t^2 >= RATIO sum m^2),
//   - it is strong enough to be worth it (sum t^2 - 3 sum m^2 >= the floor, per sample), and
//   - it is a pattern rather than a flash of the one frame: t's mean is small against its spread,
//     and it changes within a few samples across the row and down the column.
// Within such a block a sample takes the mean where it holds still itself (|m| within a tolerance),
// so that something that moves through a still scene keeps the column filter's result.
#pragma once

#include <cstdint>

namespace tool {

constexpr int32_t STILL_BLOCK = 8;

// A frame's luma, its neighbours' and the column filter's result, which the stage rewrites: sample
// (r, c) of each at [r * pitch + c], width x height of them looked at (the rest of the rows, padding,
// is neither read nor written). The neighbours are those the filter compared with. Where one frame
// stands in for both (either end of a clip, a clip of one frame) the stage does nothing: a difference
// from the one neighbour can be motion as well as the pattern.
struct StillPlanes {
  const int16_t* current;
  const int16_t* prev;
  const int16_t* next;
  int16_t* filtered;
  uint8_t* settled;  // where not null, 1 for each sample the stage set and 0 for every other (same pitch)
  int32_t pitch;
  int32_t width;  // at most 720
  int32_t height;
};

// Rewrites the still, flipping areas of planes.filtered with the temporal mean; returns the samples
// it set. Allocates nothing.
int64_t settle_still_areas(const StillPlanes& planes);

}  // namespace tool
