// The frame conversions of luma both ways, by arithmetic at 8 bits in video range and by the tables
// elsewhere, against the rule of luma_scale.h sample by sample: every code at 8 bits in both ranges,
// codes sampled across 10, 12 and 16 bits (stored values beyond 2^B - 1 among them); every 16-bit y
// on the way back at 8 bits; rows of every width from 1 to 40, so that the vectors and the rest of a
// row both meet every value.
#include "tool/formats/byte_luma.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tool/formats/frame_layout.h"
#include "tool/formats/luma_scale.h"
#include "tool/formats/yc_frame.h"

namespace {

using tool::SampleRange;

struct Scale {
  int32_t bit_depth;
  SampleRange range;
};
std::string name_of(const Scale& s) {
  return std::to_string(s.bit_depth) + (s.range == SampleRange::video ? "-bit video" : "-bit full");
}
constexpr Scale SCALES[] = {{8, SampleRange::video},  {8, SampleRange::full},   {10, SampleRange::video},
                            {10, SampleRange::full},  {12, SampleRange::video}, {12, SampleRange::full},
                            {16, SampleRange::video}, {16, SampleRange::full}};

// The codes a test runs through: all of them at 8 bits; elsewhere both ends, the video range's edges,
// codes spread over the whole range, and stored values above the depth's largest.
std::vector<uint32_t> codes_of(int32_t bit_depth) {
  const uint32_t largest = (1u << bit_depth) - 1;
  if (bit_depth == 8) {
    std::vector<uint32_t> all;
    for (uint32_t code = 0; code <= largest; ++code) all.push_back(code);
    return all;
  }
  const uint32_t s = 1u << (bit_depth - 8);
  std::vector<uint32_t> codes = {0,           1,       16 * s - 1,  16 * s,      16 * s + 1,
                                 235 * s - 1, 235 * s, 235 * s + 1, largest - 1, largest};
  for (uint32_t code = 0; code <= largest; code += 1 + largest / 997) codes.push_back(code);
  if (bit_depth < 16) codes.insert(codes.end(), {largest + 1, 65535});
  return codes;
}

// A mono frame of the given width holding the codes row after row (the last row filled up with zeros).
struct MonoFrame {
  tool::FrameLayout layout;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> codes;  // one per pixel
};

MonoFrame mono_frame(const Scale& scale, int32_t width, const std::vector<uint32_t>& codes) {
  MonoFrame f;
  const int32_t height = static_cast<int32_t>((codes.size() + width - 1) / width);
  f.layout = tool::planar_frame_layout(width, height, tool::PlanarSampling{scale.bit_depth, 0, 0, false}, scale.range);
  f.codes = codes;
  f.codes.resize(static_cast<size_t>(width) * height, 0);
  f.bytes.resize(static_cast<size_t>(f.layout.frame_bytes));
  for (size_t i = 0; i < f.codes.size(); ++i) {
    if (f.layout.bytes_per_sample == 1) {
      f.bytes[i] = static_cast<uint8_t>(f.codes[i]);
    } else {
      f.bytes[2 * i] = static_cast<uint8_t>(f.codes[i] & 0xff);
      f.bytes[2 * i + 1] = static_cast<uint8_t>(f.codes[i] >> 8);
    }
  }
  return f;
}

uint32_t stored_at(const MonoFrame& f, const std::vector<uint8_t>& bytes, size_t i) {
  if (f.layout.bytes_per_sample == 1) return bytes[i];
  return bytes[2 * i] | uint32_t{bytes[2 * i + 1]} << 8;
}

TEST(LumaByArithmetic, HoldsAtEightBitsInVideoRangeAlone) {
  for (const Scale& scale : SCALES) {
    const bool expected = scale.bit_depth == 8 && scale.range == SampleRange::video;
    EXPECT_EQ(tool::SampleTables(scale.bit_depth, scale.range).luma_by_arithmetic(), expected) << name_of(scale);
  }
  EXPECT_FALSE(tool::SampleTables::editor_scale().luma_by_arithmetic());
}

// The arithmetic's own forms, for every code and every y, against the rule.
TEST(LumaByArithmetic, GivesTheRuleForEveryCodeAndEveryY) {
  for (uint32_t code = 0; code < 256; ++code) {
    ASSERT_EQ(tool::byte_video_luma_to_yc(static_cast<uint8_t>(code)), tool::luma_to_yc(code, 8)) << "code " << code;
  }
  for (int32_t y = -32768; y <= 32767; ++y) {
    ASSERT_EQ(tool::byte_video_yc_to_luma(static_cast<int16_t>(y)), tool::yc_to_luma(static_cast<int16_t>(y), 8))
        << "y " << y;
  }
}

// Into the plane: every pixel's y that of its code, the samples beyond the width untouched.
TEST(FrameToLuma, GivesEveryCodesYAtEveryWidth) {
  for (const Scale& scale : SCALES) {
    const tool::SampleTables tables = tool::SampleTables(scale.bit_depth, scale.range);
    const std::vector<uint32_t> codes = codes_of(scale.bit_depth);
    for (int32_t width = 1; width <= 40; ++width) {
      const MonoFrame f = mono_frame(scale, width, codes);
      const int32_t pitch = width + 3;
      std::vector<int16_t> luma(static_cast<size_t>(pitch) * f.layout.height, -999);
      tool::frame_to_luma(f.layout, tables, f.bytes.data(), luma.data(), pitch);
      for (size_t i = 0; i < f.codes.size(); ++i) {
        const int32_t r = static_cast<int32_t>(i / width), c = static_cast<int32_t>(i % width);
        ASSERT_EQ(luma[r * pitch + c], tool::luma_to_yc(f.codes[i], scale.bit_depth, scale.range))
            << name_of(scale) << ", width " << width << ", code " << f.codes[i];
      }
      for (int32_t r = 0; r < f.layout.height; ++r) {
        for (int32_t c = width; c < pitch; ++c) ASSERT_EQ(luma[r * pitch + c], -999) << name_of(scale);
      }
    }
  }
}

// Back into the frame: where the filter changed a y, the rule's sample of the new y; elsewhere the
// input's own bytes; the count of changed pixels. At 8 bits every y from -32768 to 32767 is written
// back; elsewhere the y of every sampled code, moved by a little or by far.
TEST(LumaToFrame, WritesTheRulesSampleWhereYChangedAndNothingElse) {
  for (const Scale& scale : SCALES) {
    const tool::SampleTables tables = tool::SampleTables(scale.bit_depth, scale.range);
    std::vector<int16_t> new_ys;
    if (scale.bit_depth == 8) {
      for (int32_t y = -32768; y <= 32767; ++y) new_ys.push_back(static_cast<int16_t>(y));
    } else {
      for (uint32_t code : codes_of(scale.bit_depth)) {
        const int16_t y = tool::luma_to_yc(code, scale.bit_depth, scale.range);
        for (int32_t step : {-1, 1, 2, -40, 1000}) new_ys.push_back(static_cast<int16_t>(y + step));
      }
    }
    for (int32_t width : {1, 7, 15, 16, 17, 31, 33, 40, 720}) {
      // Pixel i has every seventh code in turn; every third one keeps its y.
      const std::vector<uint32_t> all_codes = codes_of(scale.bit_depth);
      std::vector<uint32_t> codes(new_ys.size());
      for (size_t i = 0; i < codes.size(); ++i) codes[i] = all_codes[(i * 7) % all_codes.size()];
      const MonoFrame f = mono_frame(scale, width, codes);
      const int32_t pitch = width + 1;
      std::vector<int16_t> before(static_cast<size_t>(pitch) * f.layout.height, 0);
      tool::frame_to_luma(f.layout, tables, f.bytes.data(), before.data(), pitch);
      std::vector<int16_t> after = before;
      int64_t expected_changed = 0;
      for (size_t i = 0; i < f.codes.size(); ++i) {
        const size_t at = i / width * pitch + i % width;
        // A kept y is compared, not converted: some say another sample than their pixel's.
        if (i % 6 == 0) before[at] = after[at] = static_cast<int16_t>(before[at] + 40);
        if (i % 3 == 0 || i >= new_ys.size()) continue;
        after[at] = new_ys[i];
        expected_changed += after[at] != before[at];
      }
      std::vector<uint8_t> output;
      const int64_t changed =
          tool::luma_to_frame(f.layout, tables, f.bytes.data(),
                              tool::LumaPlanes{before.data(), after.data(), width, f.layout.height, pitch}, output);
      EXPECT_EQ(changed, expected_changed) << name_of(scale) << ", width " << width;
      ASSERT_EQ(output.size(), f.bytes.size());
      for (size_t i = 0; i < f.codes.size(); ++i) {
        const size_t at = i / width * pitch + i % width;
        const uint32_t expected = after[at] == before[at] ? stored_at(f, f.bytes, i)
                                                          : tool::yc_to_luma(after[at], scale.bit_depth, scale.range);
        ASSERT_EQ(stored_at(f, output, i), expected)
            << name_of(scale) << ", width " << width << ", pixel " << i << ", y " << before[at] << " to " << after[at];
      }
    }
  }
}

}  // namespace
