/*
 * Holds the table of colour spaces and works out how many bytes each plane of a frame takes. A
 * header's C tag is looked up in the table, and make_frame_layout combines the entry found with
 * the frame size. Sizes must pass frame_size_problem first: it returns text for the user's
 * message, while make_frame_layout treats an oversized frame as a programming error.
 */
#include "tool/y4m_format.h"

#include <iterator>
#include <stdexcept>

#include "tool/checked_math.h"

namespace tool {
namespace {

// 4:2:0 comes in several chroma sitings; the samples are stored alike, so all are handled alike.
// 4:1:1 is NTSC DV's layout, and 8-bit only, as DV is.
constexpr ColourSpace COLOUR_SPACES[] = {
    {"420jpeg", 8, 1, 1, true},  {"420mpeg2", 8, 1, 1, true}, {"420paldv", 8, 1, 1, true},
    {"420", 8, 1, 1, true},      {"411", 8, 2, 0, true},      {"422", 8, 1, 0, true},
    {"444", 8, 0, 0, true},
    {"mono", 8, 0, 0, false},    {"420p10", 10, 1, 1, true},  {"422p10", 10, 1, 0, true},
    {"444p10", 10, 0, 0, true},  {"mono10", 10, 0, 0, false}, {"420p12", 12, 1, 1, true},
    {"422p12", 12, 1, 0, true},  {"444p12", 12, 0, 0, true},  {"mono12", 12, 0, 0, false},
    {"420p16", 16, 1, 1, true},  {"422p16", 16, 1, 0, true},  {"444p16", 16, 0, 0, true},
    {"mono16", 16, 0, 0, false},
};

}  // namespace

const ColourSpace* find_colour_space(std::string_view tag) {
  for (const ColourSpace& colour : COLOUR_SPACES) {
    if (tag == colour.tag) return &colour;
  }
  return nullptr;
}

std::string supported_colour_spaces() {
  std::string list;
  for (const ColourSpace& colour : COLOUR_SPACES) {
    if (!list.empty()) list += ", ";
    list += colour.tag;
  }
  return list;
}

// The first entry, 420jpeg, is the default, so the order of the table matters.
const ColourSpace& default_colour_space() { return COLOUR_SPACES[0]; }

FrameLayout make_frame_layout(int32_t width, int32_t height, const ColourSpace& colour) {
  if (width < 1 || height < 1 || !frame_size_problem(width, height).empty()) {
    throw std::logic_error("frame layout of an unchecked size");
  }
  FrameLayout layout;
  layout.width = width;
  layout.height = height;
  // The layout keeps a pointer, so colour must outlive it; the table's entries last as long as the
  // program.
  layout.colour = &colour;
  layout.bytes_per_sample = colour.bit_depth > 8 ? 2 : 1;
  if (colour.has_chroma) {
    layout.chroma_width = static_cast<int32_t>(checked_shift_up(width, colour.chroma_shift_x));
    layout.chroma_height = static_cast<int32_t>(checked_shift_up(height, colour.chroma_shift_y));
  }
  // A 5x3 frame in 420p10 has 15 luma samples, 30 bytes; its chroma planes round up to 3x2, 12
  // bytes each, so the frame is 54 bytes. Mono keeps chroma sizes of 0 and adds nothing.
  layout.luma_bytes = checked_mul(checked_mul(width, height), layout.bytes_per_sample);
  layout.chroma_plane_bytes =
      checked_mul(checked_mul(layout.chroma_width, layout.chroma_height), layout.bytes_per_sample);
  layout.frame_bytes = checked_add(layout.luma_bytes, checked_mul(layout.chroma_plane_bytes, 2));
  return layout;
}

std::string frame_size_problem(int64_t width, int64_t height) {
  if (width <= MAX_FRAME_WIDTH && height <= MAX_FRAME_HEIGHT) return {};
  return "input is " + std::to_string(width) + "x" + std::to_string(height) + ": the filter handles frames up to " +
         std::to_string(MAX_FRAME_WIDTH) + "x" + std::to_string(MAX_FRAME_HEIGHT);
}

}  // namespace tool
