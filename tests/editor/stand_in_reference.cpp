// Writes what the stand-in host makes of the editor-record tests' clips with "Veltrane.auf": for
// every clip in order, every output frame's w x h pixels, row by row.
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/stand_in_host.h"
#include "tests/editor/test_frames.h"

namespace {

constexpr uint16_t MINGW_CONTROL_WORD = 0x037f;  // as a mingw-w64 host starts

// For example, /build/a.auf becomes Z:\build\a.auf, Wine's name for it; a relative path only has
// its slashes turned.
std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

// Rows lie max_w pixels apart in the image, but only frame_w of each are written, so a 705 x 479
// frame takes 705 * 479 * 6 = 2026170 bytes whatever the area's width.
void write_frame(const host::StandInHost& h, const PIXEL_YC* image, std::FILE* out) {
  for (int32_t r = 0; r < h.frame_h(); ++r)
    std::fwrite(image + static_cast<size_t>(r) * h.max_w(), sizeof(PIXEL_YC), static_cast<size_t>(h.frame_w()), out);
}

void run_clip(const editor_test::ClipCase& c, std::FILE* out) {
  // Set before the DLL loads, to the same value as in the raw-record host: x87 results depend on
  // the precision, and the two outputs are compared bit for bit.
  uint16_t cw = MINGW_CONTROL_WORD;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  host::StandInHost h(host::PluginModule::load(windows_path(VELTRANE_AUF_PATH)), c.area_w, c.area_h, c.frame_w,
                      c.frame_h);
  h.set_track(0, c.th2d);
  h.set_track(1, c.th3d);
  if (!h.start()) throw host::HostError("func_init failed");
  // Writes every frame that is ready, possibly none: the filter also reads the following frame, so
  // output can lag behind input.
  auto drain = [&] {
    while (h.can_process()) {
      const PIXEL_YC* image = nullptr;
      if (h.process(&image) != 1) throw host::HostError("a frame was refused");
      write_frame(h, image, out);
    }
  };
  for (int32_t n = 0; n < c.frames; ++n) {
    PIXEL_YC* slot = h.input_slot();
    for (int32_t r = 0; r < c.frame_h; ++r) {
      for (int32_t col = 0; col < c.frame_w; ++col) {
        int16_t yc[3];
        editor_test::clip_pixel(n, r, col, yc);
        slot[static_cast<size_t>(r) * c.area_w + col] = PIXEL_YC{yc[0], yc[1], yc[2]};
      }
    }
    h.push_input();
    drain();
  }
  // The last frame has no successor to wait for, so the end must be announced before the final
  // drain.
  h.end_input();
  drain();
  if (!h.stop()) throw host::HostError("func_exit failed");
}

}  // namespace

int main() {
  std::FILE* out = std::fopen(windows_path(STAND_IN_OUTPUT_PATH).c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", STAND_IN_OUTPUT_PATH);
    return 1;
  }
  try {
    for (const editor_test::ClipCase& c : editor_test::CLIP_CASES) run_clip(c, out);
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::fclose(out);
    return 1;
  }
  // Closing flushes buffered output, so a write that fails only then still gives a failing exit
  // status.
  return std::fclose(out) == 0 ? 0 : 1;
}
