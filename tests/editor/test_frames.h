// The clips that the editor-record tests send through "Veltrane.auf", both through records built
// byte by byte and through the stand-in host. Written from the pixel format alone (three signed
// 16-bit values y, cb, cr per pixel), so it shares nothing with the plug-in's or the host's code.
#pragma once

#include <cstdint>

namespace editor_test {

struct ClipCase {
  const char* name;
  int32_t area_w, area_h;    // the host's image area: max_w, max_h
  int32_t frame_w, frame_h;  // the frame in its top-left corner
  int32_t frames;
  int32_t th2d, th3d;          // trackbar values
  bool runtime_in_descriptor;  // the host writes its runtime fields into the descriptor itself
};

const ClipCase CLIP_CASES[] = {
    {"FullFrame", 720, 480, 720, 480, 4, 50, 50, false},
    {"OddFrameInAWiderArea", 1280, 720, 705, 479, 4, 30, 60, true},
    {"SmallFrameInAWiderArea", 1280, 720, 352, 240, 3, 50, 50, false},
};

// Pixel (r, c) of frame n: a gradient with a dot pattern of two rows up and two down, in opposite
// phase in neighbouring columns and flipping every frame, and a block that moves, so that many
// pixels pass both of the filter's tests; chroma records the position.
inline void clip_pixel(int32_t n, int32_t r, int32_t c, int16_t yc[3]) {
  int32_t y = 400 + c * 3 + r * 4;
  const bool up = (((r / 2) + c + n) & 1) != 0;
  y += up ? 60 : -60;
  const int32_t block_r = 30 + 40 * n;
  const int32_t block_c = 50 + 70 * n;
  if (r >= block_r && r < block_r + 64 && c >= block_c && c < block_c + 96) y += 700;
  yc[0] = static_cast<int16_t>(y);
  yc[1] = static_cast<int16_t>(c % 2048 - 1024);
  yc[2] = static_cast<int16_t>(r * 3 - 700 + n);
}

}  // namespace editor_test
