/*
 * Adds up, over a clip, how far the written luma lies from the input's, and prints it as one line.
 * count_luma_changes picks the loop for the layout's sample storage, and that loop passes each
 * sample that moved to add_change. The number of replaced samples comes from the caller instead,
 * so the replaced samples that did not move are known just as the difference of two counts, which
 * line() works out.
 */
#include "tool/output/change_stats.h"

#include <algorithm>
#include <cstdlib>

#include "tool/formats/stream_samples.h"

namespace tool {
namespace {

// Lower bounds of the classes from the second on, in levels.
constexpr uint32_t CLASS_FLOORS[ChangeStats::CLASSES - 1] = {2, 4, 8, 16};
constexpr const char* CLASS_NAMES[ChangeStats::CLASSES] = {"0-1", "2-3", "4-7", "8-15", "16+"};

// numerator / denominator to two decimals, halves rounded up, in integers so that every build
// prints the same; 0.00 for an empty denominator.
std::string hundredths(int64_t numerator, int64_t denominator) {
  if (denominator <= 0) return "0.00";
  const int64_t whole = numerator / denominator;
  const int64_t rest = numerator % denominator;
  // The rest is rounded by adding half a denominator: 1 of 8 gives (200 + 8) / 16 = 13, so 0.13. A
  // rest that rounds to 100 carries into the whole part, since the digits are split afterwards.
  int64_t value = whole * 100 + (rest * 200 + denominator) / (2 * denominator);
  std::string fraction = std::to_string(value % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return std::to_string(value / 100) + "." + fraction;
}

template <LumaStorage STORAGE>
void count_plane(int64_t samples, int32_t highest, const uint8_t* input, const uint8_t* output, ChangeStats& stats) {
  for (int64_t i = 0; i < samples; ++i) {
    const int32_t stored = load_luma<STORAGE>(input, i);
    const int32_t after = load_luma<STORAGE>(output, i);
    // A stored sample above highest that was written back unchanged has to leave here: measured
    // from highest, it would count as a move.
    if (after == stored) continue;
    // From the input as the filter saw it, as the cap measures.
    const int32_t before = std::min(stored, highest);
    if (after != before) stats.add_change(static_cast<uint32_t>(std::abs(after - before)));
  }
}

}  // namespace

void ChangeStats::add_frame(int64_t samples, int64_t replaced) {
  ++frames_;
  samples_ += samples;
  replaced_ += replaced;
}

void ChangeStats::add_change(uint32_t steps) {
  ++moved_;
  total_steps_ += steps;
  if (steps > largest_steps_) largest_steps_ = steps;
  // The floors are scaled up rather than the steps divided, so nothing is rounded: at 4 steps per
  // level, 20 steps pass 8 and 16 but not 32 and land in 4-7.
  int c = 0;
  while (c < CLASSES - 1 && steps >= CLASS_FLOORS[c] * static_cast<uint32_t>(steps_per_level_)) ++c;
  ++moved_by_class_[c];
}

std::string ChangeStats::line() const {
  std::string text = "stats: " + std::to_string(frames_) + (frames_ == 1 ? " frame, " : " frames, ") +
                     std::to_string(replaced_) + " of " + std::to_string(samples_) + " luma samples replaced (" +
                     hundredths(100 * replaced_, samples_) + "%); change in levels: mean " +
                     hundredths(total_steps_, replaced_ * steps_per_level_) + ", largest " +
                     hundredths(largest_steps_, steps_per_level_) + ";";
  for (int c = 0; c < CLASSES; ++c) {
    const int64_t count = moved_by_class_[c] + (c == 0 ? replaced_ - moved_ : 0);
    text += std::string(c == 0 ? " " : ", ") + CLASS_NAMES[c] + ": " + std::to_string(count);
  }
  return text;
}

void count_luma_changes(const FrameLayout& layout, const uint8_t* input, const uint8_t* output, int64_t replaced,
                        ChangeStats& stats) {
  const int64_t samples = int64_t{layout.width} * layout.height;
  stats.add_frame(samples, replaced);
  // The storage is chosen once per frame, not per sample: its value is known at compile time and
  // so can be a template argument.
  with_luma_storage(layout,
                    [&](auto storage) { count_plane<storage()>(samples, layout.highest_luma, input, output, stats); });
}

}  // namespace tool
