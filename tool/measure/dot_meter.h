// The dot meter: how strong the dot crawl of a clip is, measured from its luma, and the --max-change
// cap that suits it.
//
// Dots reverse their phase from one frame to the next while still content stays, so where the
// picture holds still the difference of two consecutive frames is twice the dots alone. The meter
// looks at four frames at a time, f0..f3, and their three differences f1 - f0, f2 - f1 and f3 - f2:
//  - a sample counts as still where the low-pass of all four frames (which the dots do not reach)
//    agrees within STILL_TOLERANCE, each frame's taken less its mean over the block (so that flicker
//    and fades count as still);
//  - each difference is band-passed around the dot pattern (tool/measure/dot_bands.h);
//  - over blocks of BLOCK_WIDTH x BLOCK_HEIGHT samples, mostly still, the mean product of the first
//    and last difference is the dots' energy (their phases agree two frames apart, and the noise of
//    different frames does not correlate), and minus the mean product of the first and middle one
//    must agree (the dots' phase reverses in between, where a slow steady motion keeps its sign):
//    the block's energy is the smaller of the two, and nothing where either is below zero.
// The amplitude is a high percentile of the blocks' energies, as the peak of a sine on the dot
// pattern, so that the strongest dots set the cap and the grey parts of a picture, which have none,
// do not pull it down. Held frames (a difference of zero everywhere) are passed over.
//
// Everything is in integers, so every build finds the same figures from the same frames.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "tool/measure/dot_bands.h"

namespace tool {

struct DotMeasurement {
  // The dots' amplitude, in hundredths of a level of 8-bit video; 0 when none could be measured.
  int32_t amplitude_hundredths = 0;
  // The share of the samples looked at that lay in still blocks and were used, in hundredths of a
  // percent (0..10000).
  int32_t still_share_basis_points = 0;
  // The --max-change cap that suits the dots, in levels; 0 leaves the clip as it is (no dots to
  // measure, or too faint to gain from filtering).
  int32_t suggested_cap = 0;
  // Frames seen, and groups of four frames measured (a held frame drops the groups around it).
  int64_t frames = 0;
  int64_t groups = 0;
  // Whether any still block was found: without one nothing could be measured at all.
  bool measurable() const { return still_share_basis_points > 0; }
};

class DotMeter {
 public:
  static constexpr int32_t BLOCK_WIDTH = 64;
  static constexpr int32_t BLOCK_HEIGHT = 16;
  // Low-pass agreement for a still sample, in sixteenths of a level (of the 4x4 mean).
  static constexpr int32_t STILL_TOLERANCE = 40;
  // The share of a block's samples that must be still for the block to count, in percent.
  static constexpr int32_t STILL_BLOCK_PERCENT = 90;
  // Which of the blocks' energies sets the amplitude, in percent from the weakest.
  static constexpr int32_t AMPLITUDE_PERCENTILE = 90;
  // Dots fainter than this (hundredths of a level) gain too little from filtering to risk it.
  static constexpr int32_t FAINTEST_FILTERED = 40;
  // The cap as a multiple of the amplitude, in hundredths.
  static constexpr int32_t CAP_PER_AMPLITUDE = 150;

  DotMeter(int32_t width, int32_t height);

  // One frame's luma: `width` x `height` samples of `bit_depth` bits (8..16), `stride` samples from
  // one row to the next.
  void add_frame(const uint16_t* samples, int64_t stride, int32_t bit_depth);
  void add_frame(const uint8_t* samples, int64_t stride);
  // One frame's luma on the editor's y scale (0 for black, 4096 for white of video range), `pitch`
  // values from one row to the next: the scale every format the tool reads comes to.
  void add_editor_frame(const int16_t* y, int64_t pitch);

  DotMeasurement result() const;

 private:
  void add_plane(IntPlane&& sixteenths);
  void measure_group();

  int32_t width_;
  int32_t height_;
  int64_t frames_ = 0;
  int64_t groups_ = 0;
  int64_t samples_looked_at_ = 0;
  int64_t still_samples_used_ = 0;
  IntPlane previous_;
  std::deque<IntPlane> low_passes_;   // of the last four frames
  std::deque<IntPlane> differences_;  // band-passed, of the last three pairs
  std::deque<bool> held_;             // whether each of those pairs was a held frame
  std::vector<int64_t> block_energies_;
};

// The amplitude in hundredths of a level that a block's mean energy stands for (the energy being in
// the band-passed differences' units: sixteenths of a level, through the band-pass's gain).
int32_t amplitude_from_energy(int64_t energy);

}  // namespace tool
