#include "tool/formats/frame_fit.h"

#include <algorithm>

namespace tool {
namespace {

// No video is this large in either direction; such a header is damaged.
constexpr int64_t LARGEST_VIDEO_SIDE = int64_t{1} << 16;

// round(n / d), halves up, for n >= 0 and d > 0.
int64_t round_div(int64_t n, int64_t d) { return (2 * n + d) / (2 * d); }

bool crop_keeps_most(int64_t side, int64_t kept) { return 5 * kept >= 4 * side; }

}  // namespace

std::string frame_size_problem(int64_t width, int64_t height) {
  if (width <= MAX_FRAME_WIDTH && height <= MAX_FRAME_HEIGHT) return {};
  return "input is " + std::to_string(width) + "x" + std::to_string(height) + ": the filter handles frames up to " +
         std::to_string(MAX_FRAME_WIDTH) + "x" + std::to_string(MAX_FRAME_HEIGHT);
}

std::string ffmpeg_fit_filter(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > LARGEST_VIDEO_SIDE || height > LARGEST_VIDEO_SIDE) return {};
  if (width <= MAX_FRAME_WIDTH && height <= MAX_FRAME_HEIGHT) return {};
  const int64_t crop_width = std::min<int64_t>(width, MAX_FRAME_WIDTH);
  const int64_t crop_height = std::min<int64_t>(height, MAX_FRAME_HEIGHT);
  if (crop_keeps_most(width, crop_width) && crop_keeps_most(height, crop_height)) {
    // Even offsets nearest the middle; of two as near, the one further down, as NTSC practice has it
    // (720x486: 4 rows off the top, 2 off the bottom).
    const int64_t left = 2 * ((width - crop_width) / 4);
    const int64_t top = 2 * ((height - crop_height + 2) / 4);
    return "crop=" + std::to_string(crop_width) + ":" + std::to_string(crop_height) + ":" + std::to_string(left) + ":" +
           std::to_string(top);
  }
  int64_t scaled_width = MAX_FRAME_WIDTH;
  int64_t scaled_height = MAX_FRAME_HEIGHT;
  if (width * MAX_FRAME_HEIGHT >= height * MAX_FRAME_WIDTH) {
    scaled_height = std::max<int64_t>(2, 2 * round_div(height * MAX_FRAME_WIDTH, 2 * width));
  } else {
    scaled_width = std::max<int64_t>(2, 2 * round_div(width * MAX_FRAME_HEIGHT, 2 * height));
  }
  return "scale=" + std::to_string(scaled_width) + ":" + std::to_string(scaled_height);
}

std::string fit_advice(int64_t width, int64_t height) {
  const std::string filter = ffmpeg_fit_filter(width, height);
  if (filter.empty()) return {};
  const char* verb = filter.rfind("crop", 0) == 0 ? "crop" : "scale";
  return std::string(" (") + verb + " it first: ffmpeg -vf " + filter + ")";
}

}  // namespace tool
