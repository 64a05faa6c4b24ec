/*
 * Builds a test picture from a frame number and delivers it as planar bytes, as an image of YC
 * pixels, or as a stream file on disk. Luma is the sum of a moving clean picture, the dot pattern
 * and noise, and two chroma ramps follow it; the image and the file are both made from those
 * bytes, so they show the same picture. The noise is seeded from the frame number alone, so frames
 * can be made in any order.
 */
#include "bench/synthetic_clip.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tool/formats/luma_scale.h"

namespace bench {
namespace {

constexpr const char* HEADER = "YUV4MPEG2 W720 H480 F30000:1001 Ip A10:11 C420mpeg2\n";
constexpr int32_t DOT_AMPLITUDE = 5;  // 8-bit levels

// Two rows up, two rows down along a column; neighbouring columns in opposite phase; the phase flips
// every frame: the pattern a composite colour carrier leaves in the luma.
int32_t dot(int32_t r, int32_t c, int32_t t) { return ((r + 2 * (c & 1) + 2 * (t & 1)) & 3) < 2 ? 1 : -1; }

uint32_t noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 29;  // 0..7
}

// A ramp, a bright block moving right and a dark stripe pattern moving left, within 30..220.
int32_t clean_luma(int32_t r, int32_t c, int32_t t) {
  int32_t v = 60 + c / 8 + r / 12;
  // The left edge runs from 40 to 599, so the 120-pixel block always fits in the row; at t = 63
  // the product 567 wraps to 7 and the edge is at 47.
  const int32_t block_c = 40 + 9 * t % 560;
  if (r >= 150 && r < 300 && c >= block_c && c < block_c + 120) v = 200;
  if (r >= 340 && r < 440 && ((c + 5 * t) / 16) % 2 == 0) v -= 40;
  return v;
}

}  // namespace

std::vector<uint8_t> clip_frame(int32_t t) {
  const size_t luma = static_cast<size_t>(CLIP_W) * CLIP_H;
  std::vector<uint8_t> frame(luma + luma / 2);
  uint32_t state = 2024u + static_cast<uint32_t>(t) * 7919u;
  for (int32_t r = 0; r < CLIP_H; ++r) {
    for (int32_t c = 0; c < CLIP_W; ++c) {
      // The clean value lies in 48..200, the dots move it by 5 and the noise by -3..4, so the sum
      // stays within 40..209 and the cast to a byte does not wrap.
      const int32_t v = clean_luma(r, c, t) + DOT_AMPLITUDE * dot(r, c, t) + static_cast<int32_t>(noise(state)) - 3;
      frame[static_cast<size_t>(r) * CLIP_W + c] = static_cast<uint8_t>(v);
    }
  }
  uint8_t* cb = frame.data() + luma;
  uint8_t* cr = cb + luma / 4;
  for (int32_t r = 0; r < CLIP_H / 2; ++r) {
    for (int32_t c = 0; c < CLIP_W / 2; ++c) {
      cb[r * (CLIP_W / 2) + c] = static_cast<uint8_t>(100 + c / 6);
      cr[r * (CLIP_W / 2) + c] = static_cast<uint8_t>(150 - r / 4);
    }
  }
  return frame;
}

std::vector<PIXEL_YC> clip_frame_yc(int32_t t) {
  const std::vector<uint8_t> frame = clip_frame(t);
  const uint8_t* cb = frame.data() + CLIP_W * CLIP_H;
  const uint8_t* cr = cb + CLIP_W * CLIP_H / 4;
  std::vector<PIXEL_YC> image(static_cast<size_t>(CLIP_W) * CLIP_H);
  for (int32_t r = 0; r < CLIP_H; ++r) {
    for (int32_t c = 0; c < CLIP_W; ++c) {
      // Each 2x2 block of pixels shares one chroma sample: r = 3, c = 5 reads index 1 * 360 + 2 =
      // 362.
      const int32_t chroma = (r / 2) * (CLIP_W / 2) + c / 2;
      image[static_cast<size_t>(r) * CLIP_W + c] =
          PIXEL_YC{tool::luma_to_yc(frame[static_cast<size_t>(r) * CLIP_W + c], 8), tool::chroma_to_yc(cb[chroma], 8),
                   tool::chroma_to_yc(cr[chroma], 8)};
    }
  }
  return image;
}

void ensure_clip_file(const std::string& path, int32_t frames) {
  const uintmax_t frame_bytes = 6 + static_cast<uintmax_t>(CLIP_W) * CLIP_H * 3 / 2;
  const uintmax_t expected = std::char_traits<char>::length(HEADER) + frame_bytes * static_cast<uintmax_t>(frames);
  std::error_code error;
  // For a missing file file_size returns the largest uintmax_t, which differs from the expected
  // size, so the file gets written.
  if (std::filesystem::file_size(path, error) == expected) return;

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  bool ok = std::fputs(HEADER, file) >= 0;
  for (int32_t t = 0; ok && t < frames; ++t) {
    const std::vector<uint8_t> frame = clip_frame(t);
    ok = std::fputs("FRAME\n", file) >= 0 && std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
  }
  // The file is closed even after a failed write, and fclose also reports errors that appear only
  // when buffered data is flushed.
  if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace bench
