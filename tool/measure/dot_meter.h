// The dot meter: how strong the dot crawl of a clip is, block by block and frame by frame, measured
// from its luma.
//
// Dots reverse their phase from one frame to the next while still content stays, so where the
// picture holds still the difference of two consecutive frames is twice the dots alone, and their
// sum twice the steady picture without them. The meter looks at four frames at a time, f0..f3, and
// their three differences f1 - f0, f2 - f1 and f3 - f2:
//  - a sample counts as still where the low-pass of all four frames (which the dots do not reach)
//    agrees within STILL_TOLERANCE, each frame's taken less its mean over the block (so that flicker
//    and fades count as still);
//  - each frame is band-passed around the dot patterns (tool/measure/dot_bands.h);
//  - over blocks of BLOCK_WIDTH x BLOCK_HEIGHT samples, mostly still, the product of the first and
//    last difference adds up the dots' energy (their phases agree two frames apart, and the noise of
//    different frames does not correlate), and minus the product of the first and middle one must
//    agree (the dots' phase reverses in between, where a slow steady motion keeps its sign); the
//    square of f1 + f2 adds up the steady detail the filter would see there beside the dots.
// A clip of three frames is measured on its two differences alone (minus their product).
// Held frames (a difference of zero everywhere) are passed over, and a frame that differs from the
// one before over most of the picture starts a new scene, whose groups never mix with the last's.
// The clip as a whole (--measure) reads as the strongest tenth of its blocks' energies, as the peak
// of a sine on the dot pattern, so that the grey parts of a picture, which have none, do not pull
// it down.
//
// Everything is in integers, so every build finds the same figures from the same frames.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tool/measure/dot_bands.h"

namespace tool {

// What one block of one group of frames showed; zero everywhere for a block that was not still.
struct BlockReading {
  int64_t still = 0;     // still samples added up
  int64_t apart = 0;     // first difference x last: the dots in phase
  int64_t adjacent = 0;  // first difference x middle: the dots in opposite phase
  int64_t steady = 0;    // (f1 + f2)^2: the steady detail in the dots' band
  int64_t changes = 0;   // first difference squared: the dots and the noise together

  // Adds other's sums, each held at the range's ends rather than wrapping past them.
  void add(const BlockReading& other);
  // The dots' energy per still sample in the band-passed differences' units; 0 without dots, and 0
  // where it stands less than SIGNIFICANCE standard errors above what noise alone adds up to.
  int64_t energy() const;
  static constexpr int64_t SIGNIFICANCE = 3;
};

// One group of frames measured: blocks row after row, columns x rows of them.
struct GroupReading {
  int64_t first_frame = 0;
  int32_t frames = 4;  // 3 for a clip of three frames
  int64_t scene = 0;
  std::vector<BlockReading> blocks;
};

// Why nothing could be measured.
enum class Unmeasured {
  nothing_still,  // no part of the picture held still over the frames looked at
  too_few_frames,
  frames_too_small,  // smaller than one block and the filters' margins
  all_held,          // every frame the same as the one before
};

struct DotMeasurement {
  // The dots' amplitude, in hundredths of a level of 8-bit video; 0 when none could be measured.
  int32_t amplitude_hundredths = 0;
  // The steady detail in the dots' band where they were measured, in hundredths of a level.
  int32_t detail_hundredths = 0;
  // The share of the samples looked at that lay in still blocks and were used, in hundredths of a
  // percent (0..10000).
  int32_t still_share_basis_points = 0;
  // The cap that suits the clip as a whole, in hundredths of a level; 0 leaves it as it is (no dots
  // to measure, or too faint to gain from filtering).
  int32_t cap_hundredths = 0;
  // Frames seen, and groups of frames measured (a held frame drops the groups around it).
  int64_t frames = 0;
  int64_t groups = 0;
  Unmeasured unmeasured = Unmeasured::nothing_still;
  int32_t width = 0;
  int32_t height = 0;
  // Whether any still block was found: without one nothing could be measured at all.
  bool measurable() const { return still_share_basis_points > 0; }
};

class DotMeter {
 public:
  static constexpr int32_t BLOCK_WIDTH = 64;
  static constexpr int32_t BLOCK_HEIGHT = 16;
  // The filters' margins: the band-pass reaches 2 samples each way, the low-pass 3.
  static constexpr int32_t MARGIN = 2;
  static constexpr int32_t SMALLEST_WIDTH = BLOCK_WIDTH + 2 * MARGIN + 1;
  static constexpr int32_t SMALLEST_HEIGHT = BLOCK_HEIGHT + 2 * MARGIN + 1;
  // Low-pass agreement for a still sample, in sixteenths of a level (of the 4x4 mean).
  static constexpr int32_t STILL_TOLERANCE = 40;
  // The share of a block's samples that must be still for the block to count, in percent.
  static constexpr int32_t STILL_BLOCK_PERCENT = 90;
  // A block whose low-pass moved by more than this on average, in sixteenths of a level, changed;
  // a frame where more than CUT_PERCENT of the blocks changed starts a new scene.
  static constexpr int32_t CUT_TOLERANCE = 96;
  static constexpr int32_t CUT_PERCENT = 60;
  // Which of the blocks' energies gives the clip's amplitude, in percent from the weakest.
  static constexpr int32_t AMPLITUDE_PERCENTILE = 90;

  DotMeter(int32_t width, int32_t height);

  // One frame's luma: `width` x `height` samples of `bit_depth` bits (8..16), `stride` samples from
  // one row to the next.
  void add_frame(const uint16_t* samples, int64_t stride, int32_t bit_depth);
  void add_frame(const uint8_t* samples, int64_t stride);
  // One frame's luma on the editor's y scale (0 for black, 4096 for white of video range), `pitch`
  // values from one row to the next: the scale every format the tool reads comes to.
  void add_editor_frame(const int16_t* y, int64_t pitch);
  // No more frames come: a clip of three frames is measured now.
  void finish();

  // The groups measured and not yet taken, oldest first.
  std::vector<GroupReading> take_groups();
  // The scene of the frame added last (0 for the first frame's).
  int64_t scene() const { return scene_; }
  int32_t columns() const { return columns_; }
  int32_t rows() const { return rows_; }

  // The clip as a whole, from everything added so far.
  DotMeasurement result() const;

 private:
  void add_plane(IntPlane&& sixteenths);
  bool starts_scene(const IntPlane& low_pass) const;
  void measure_group(int32_t frames);

  int32_t width_;
  int32_t height_;
  int32_t columns_;
  int32_t rows_;
  int64_t frames_ = 0;
  int64_t held_pairs_ = 0;
  int64_t groups_ = 0;
  int64_t scene_ = 0;
  int64_t scene_start_ = 0;
  int64_t samples_looked_at_ = 0;
  int64_t still_samples_used_ = 0;
  IntPlane previous_;
  std::deque<IntPlane> low_passes_;  // of the last four frames
  std::deque<IntPlane> bands_;       // band-passed, of the last four frames
  std::deque<bool> held_;            // whether each of the last three pairs was a held frame
  std::vector<int64_t> block_energies_;
  BlockReading clip_total_;  // every still block, for the clip's detail
  std::vector<GroupReading> new_groups_;
};

// The amplitude in hundredths of a level that a mean energy stands for (the energy being in the
// band-passed differences' units: sixteenths of a level, through the band-pass's gain).
int32_t amplitude_from_energy(int64_t energy);

// The steady detail of a reading in the dots' band, as the amplitude of a pattern of that energy, in
// hundredths of a level.
int32_t steady_detail_hundredths(const BlockReading& reading);

// The cap, in hundredths of a level, that suits dots of this amplitude over steady detail of this
// size (both in hundredths of a level): where the picture is flat the filter moves nothing but the
// dots and may go well past them; where fine steady detail lies under the dots it moves that too,
// and a cap a little above the dots keeps more than it loses. 0 for dots too faint to gain from.
int32_t cap_for_dots(int32_t amplitude_hundredths, int32_t detail_hundredths);

// "1.05": hundredths as a decimal with two places.
std::string hundredths_text(int64_t value);

}  // namespace tool
