// A fixed clip for comparing the plug-in's output across builds, kernel variants and the DLL: five
// frames of 347 x 237 in a 352 x 240 image area (so rounding reaches into the host's padding), with
// a dot pattern that flips from frame to frame over a gradient, a moving block and noise, so that
// many pixels pass both tests and take their candidate. The output of a run is summed up as the
// FNV-1a 64 hash of every output frame's pixels, y, cb and cr, low byte first.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/stand_in_host.h"

namespace test {

constexpr int32_t CLIP_MAX_W = 352;
constexpr int32_t CLIP_MAX_H = 240;
constexpr int32_t CLIP_W = 347;
constexpr int32_t CLIP_H = 237;
constexpr int32_t CLIP_FRAMES = 5;

// The hash of the input frames themselves, and of the outputs per kernel variant at the default
// thresholds. The transforms of the variants round differently, so each has its own.
constexpr uint64_t CLIP_INPUT_HASH = 0x18b6f025bea1e739;
constexpr uint64_t CLIP_HASH_FPU = 0xa7364346f8fca24d;
constexpr uint64_t CLIP_HASH_SSE = 0x94694c80ce7c2699;
constexpr uint64_t CLIP_HASH_3DNOW = 0xab2fa1c42be97bb9;

inline PIXEL_YC clip_pixel(int32_t n, int32_t r, int32_t c, uint32_t& noise) {
  noise = noise * 1664525u + 1013904223u;
  int32_t y = 300 + c * 6 + r * 2 + static_cast<int32_t>(noise >> 27) - 16;
  y += ((r + c + n) & 1) != 0 ? 70 : -70;
  const int32_t block_r = 40 + 23 * n;
  const int32_t block_c = 60 + 37 * n;
  if (r >= block_r && r < block_r + 48 && c >= block_c && c < block_c + 64) y += 900;
  return PIXEL_YC{static_cast<int16_t>(y), static_cast<int16_t>((c - 176) * 4 + n),
                  static_cast<int16_t>((r - 120) * 6 - n)};
}

// Input frame n in an image of rows of max_w pixels.
inline void fill_clip_frame(int32_t n, PIXEL_YC* image, int32_t max_w) {
  uint32_t noise = 12345u + static_cast<uint32_t>(n) * 7919u;
  for (int32_t r = 0; r < CLIP_H; ++r) {
    for (int32_t c = 0; c < CLIP_W; ++c) image[r * max_w + c] = clip_pixel(n, r, c, noise);
  }
}

class Fnv1a64 {
 public:
  void add_frame(const PIXEL_YC* image, int32_t max_w) {
    for (int32_t r = 0; r < CLIP_H; ++r) {
      for (int32_t c = 0; c < CLIP_W; ++c) {
        const PIXEL_YC& p = image[r * max_w + c];
        for (int16_t v : {p.y, p.cb, p.cr}) {
          add(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xff));
          add(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
      }
    }
  }
  uint64_t value() const { return hash_; }

 private:
  void add(uint8_t byte) { hash_ = (hash_ ^ byte) * 0x100000001b3ull; }
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

inline uint64_t clip_input_hash() {
  std::vector<PIXEL_YC> image(static_cast<size_t>(CLIP_MAX_W) * CLIP_MAX_H);
  Fnv1a64 hash;
  for (int32_t n = 0; n < CLIP_FRAMES; ++n) {
    fill_clip_frame(n, image.data(), CLIP_MAX_W);
    hash.add_frame(image.data(), CLIP_MAX_W);
  }
  return hash.value();
}

// Runs the clip through a plug-in at its default trackbar values and returns the hash of the
// output. after_start runs between func_init and the first frame. Throws host::HostError when the
// host fails, and std::runtime_error when the plug-in does not start or refuses a frame.
inline uint64_t clip_output_hash(
    host::PluginModule plugin, const std::function<void()>& after_start = [] {}) {
  host::StandInHost host(std::move(plugin), CLIP_MAX_W, CLIP_MAX_H, CLIP_W, CLIP_H);
  if (!host.start()) throw std::runtime_error("func_init failed");
  after_start();
  Fnv1a64 hash;
  auto drain = [&] {
    while (host.can_process()) {
      const PIXEL_YC* output = nullptr;
      if (host.process(&output) != 1) throw std::runtime_error("a frame of the clip was refused");
      hash.add_frame(output, CLIP_MAX_W);
    }
  };
  for (int32_t n = 0; n < CLIP_FRAMES; ++n) {
    fill_clip_frame(n, host.input_slot(), CLIP_MAX_W);
    host.push_input();
    drain();
  }
  host.end_input();
  drain();
  if (!host.stop()) throw std::runtime_error("func_exit failed");
  return hash.value();
}

}  // namespace test
