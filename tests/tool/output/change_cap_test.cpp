// The cap's units come from the frame layout: levels of 8-bit video in a plane, with 255 levels the
// whole range at every depth, and the editor's own units in its pixels, where 255 is a cap like any
// other and only a cap of the whole 16-bit range caps nothing.
#include "tool/output/change_cap.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/tool/test_streams.h"
#include "tool/formats/frame_layout.h"

namespace {

using tool::FrameLayout;

FrameLayout planar(int32_t bits) {
  return tool::planar_frame_layout(4, 1, tool::PlanarSampling{bits, 1, 1, true}, tool::SampleRange::video);
}

TEST(CapSteps, AreLevelsInTheLayoutsUnits) {
  struct Case {
    FrameLayout layout;
    int32_t levels;
    std::optional<int32_t> steps;
  };
  const FrameLayout editor = tool::editor_pixel_layout(4, 1);
  const Case cases[] = {
      {planar(8), 0, 0},
      {planar(8), 2, 2},
      {planar(8), 254, 254},
      {planar(8), 255, std::nullopt},
      {planar(10), 2, 8},
      {planar(10), 254, 1016},
      {planar(10), 255, std::nullopt},
      {planar(12), 3, 48},
      {planar(16), 1, 256},
      {planar(16), 254, 65024},
      {planar(16), 255, std::nullopt},
      {planar(16), 1000, std::nullopt},
      {editor, 0, 0},
      {editor, 255, 255},
      {editor, 300, 300},
      {editor, 65534, 65534},
      {editor, 65535, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::cap_steps(c.layout, c.levels), c.steps)
        << c.layout.bit_depth << " bits, kind " << static_cast<int>(c.layout.kind) << ", " << c.levels;
  }
}

// The same cap on the y of the editor's pixels, the first two of every six bytes: cb and cr stay.
TEST(CapLumaChanges, CapTheYOfTheEditorsPixelsAlone) {
  const tool::RawSize size{3, 1};
  const std::vector<PIXEL_YC> in = {{1000, 1500, -1500}, {-32768, 1, 2}, {4096, 3, 4}};
  const std::vector<PIXEL_YC> filtered = {{2000, 1500, -1500}, {32767, 1, 2}, {4000, 3, 4}};
  const std::vector<PIXEL_YC> expected = {{1255, 1500, -1500}, {-32513, 1, 2}, {4000, 3, 4}};
  const std::vector<uint8_t> input = tool_test::raw_frame(size, in.data(), 3);
  std::vector<uint8_t> output = tool_test::raw_frame(size, filtered.data(), 3);
  tool::cap_luma_changes(tool::editor_pixel_layout(3, 1), input.data(), output.data(), 255);
  EXPECT_EQ(output, tool_test::raw_frame(size, expected.data(), 3));
}

}  // namespace
