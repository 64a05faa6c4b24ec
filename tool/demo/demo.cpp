#include "tool/demo/demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/formats/frame_fit.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/y4m_stream.h"
#include "tool/output/change_cap.h"
#include "tool/output/show_frames.h"
#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

#ifdef VELTRANE_HAVE_PNG
#include "tool/demo/png_writer.h"
#endif

namespace tool {

int32_t demo_dot_pattern(int32_t row, int32_t column, int32_t frame) {
  const int32_t phase = (row + 2 * (column & 1) + 2 * (frame & 1)) & 3;
  return phase < 2 ? 1 : -1;
}

#ifndef VELTRANE_HAVE_PNG

std::string run_demo(const std::string&, host::PluginModule, const FilterSettings&) {
  throw UsageError("--demo is not available in this build (it needs libpng)");
}

#else

namespace {

// The largest frame the filter handles.
constexpr int32_t WIDTH = MAX_FRAME_WIDTH;
constexpr int32_t HEIGHT = MAX_FRAME_HEIGHT;
constexpr int32_t FRAMES = 16;
constexpr int32_t AMPLITUDE = 5;  // 8-bit levels, about 94 on the host's scale

std::string demo_header() {
  return "YUV4MPEG2 W" + std::to_string(WIDTH) + " H" + std::to_string(HEIGHT) +
         " F30000:1001 Ip A10:11 C420mpeg2 XYSCSS=420MPEG2";
}

// A region of the frame, enlarged in a picture.
struct Crop {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
  int32_t scale;
};

// demo.png: an edge of the moving disc, a corner of the moving checkerboard and the flat background,
// each enlarged so the dots are visible.
constexpr Crop PATTERN_CROP = {320, 120, 128, 96, 4};
constexpr int32_t PANEL_GAP = 12;
constexpr int32_t REMOVED_GAIN = 8;  // the removed pattern around mid grey, amplified
constexpr int32_t PICTURE_FRAME = FRAMES / 2;

// Still fine detail, which the filter harms where dots lie over it: stripes two rows wide, as fine
// as the dots (blinds, fabric), above lines of digits (a caption, a time code). Outside the
// crops of demo.png.
constexpr int32_t DETAIL_X = 480;
constexpr int32_t DETAIL_Y = 312;
constexpr int32_t DETAIL_W = 224;
constexpr int32_t DETAIL_H = 128;
constexpr int32_t DETAIL_CONTRAST = 24;  // 8-bit levels above and below the background
constexpr int32_t DIGIT_SCALE = 2;
// The cap that keeps the detail: a little above the dots' amplitude, so they still go.
constexpr int32_t DEMO_MAX_CHANGE = AMPLITUDE + 1;

// demo-max-change.png: the still detail; demo-changes.png: the detail and the background beside it.
constexpr Crop DETAIL_CROP = {DETAIL_X, DETAIL_Y + 32, 144, 64, 3};
constexpr Crop CHANGES_CROP = {DETAIL_X - 96, DETAIL_Y - 32, DETAIL_W + 96, DETAIL_H + 64, 2};

// Digits 0..9 in a 3x5 font, rows top to bottom, three bits each (the leftmost the highest).
constexpr uint16_t DIGITS[10] = {075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717};

// Rows of digits, each in a cell of 4x7 font pixels.
bool digit_pixel(int32_t r, int32_t c) {
  const int32_t x = c / DIGIT_SCALE % 4;
  const int32_t y = r / DIGIT_SCALE % 7;
  if (x >= 3 || y >= 5) return false;
  const int32_t digit = (c / DIGIT_SCALE / 4 * 7 + r / DIGIT_SCALE / 7 * 3) % 10;
  return (DIGITS[digit] >> (3 * (4 - y) + (2 - x))) & 1;
}

bool in_detail(int32_t r, int32_t c) {
  return r >= DETAIL_Y && r < DETAIL_Y + DETAIL_H && c >= DETAIL_X && c < DETAIL_X + DETAIL_W;
}

// The detail's offset from the background, in 8-bit levels.
int32_t still_detail(int32_t r, int32_t c) {
  if (!in_detail(r, c)) return 0;
  const int32_t y = r - DETAIL_Y;
  if (y < DETAIL_H / 2) return (y & 2) ? -DETAIL_CONTRAST : DETAIL_CONTRAST;
  return digit_pixel(y - DETAIL_H / 2, c - DETAIL_X) ? DETAIL_CONTRAST : 0;
}

// Content without the pattern: a gentle ramp, a bright disc moving right and a checkerboard moving
// left, all within 40..210 so the pattern never clips.
int32_t clean_luma(int32_t r, int32_t c, int32_t t) {
  double v = 50.0 + 60.0 * c / (WIDTH - 1) + 20.0 * r / (HEIGHT - 1);
  if (r >= 40 && r < 180 && c >= 400 && c < 680) {
    const int32_t shifted = c + 6 * t;
    v = ((shifted / 24 + r / 24) % 2) ? 170.0 : 70.0;
  }
  v += still_detail(r, c);
  const double dx = c - (180.0 + 12.0 * t);
  const double dy = r - 240.0;
  const double cover = std::clamp(90.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
  v = v * (1.0 - cover) + 200.0 * cover;
  return static_cast<int32_t>(std::lround(v));
}

StreamFrame make_frame(int32_t t, std::vector<int32_t>& clean) {
  const int32_t chroma_w = WIDTH / 2;
  const int32_t chroma_h = HEIGHT / 2;
  StreamFrame frame;
  frame.data.resize(static_cast<size_t>(WIDTH * HEIGHT + 2 * chroma_w * chroma_h));
  clean.resize(static_cast<size_t>(WIDTH * HEIGHT));
  for (int32_t r = 0; r < HEIGHT; ++r) {
    for (int32_t c = 0; c < WIDTH; ++c) {
      const size_t i = static_cast<size_t>(r * WIDTH + c);
      clean[i] = clean_luma(r, c, t);
      frame.data[i] = static_cast<uint8_t>(clean[i] + AMPLITUDE * demo_dot_pattern(r, c, t));
    }
  }
  uint8_t* cb = frame.data.data() + WIDTH * HEIGHT;
  uint8_t* cr = cb + chroma_w * chroma_h;
  for (int32_t r = 0; r < chroma_h; ++r) {
    for (int32_t c = 0; c < chroma_w; ++c) {
      cb[r * chroma_w + c] = static_cast<uint8_t>(112 + c / 12);
      cr[r * chroma_w + c] = static_cast<uint8_t>(144 - r / 12);
    }
  }
  return frame;
}

void save(const std::filesystem::path& path, const std::string& bytes) {
  FileOutput out(path.string());
  out.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  out.close();
}

// The same crop of several luma planes (each a frame's), side by side with a white gap between them.
std::vector<uint8_t> panels(const Crop& crop, const std::vector<const uint8_t*>& planes, int32_t& width,
                            int32_t& height) {
  const int32_t panel_w = crop.w * crop.scale;
  const int32_t count = static_cast<int32_t>(planes.size());
  width = count * panel_w + (count - 1) * PANEL_GAP;
  height = crop.h * crop.scale;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 255);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels.data() + static_cast<size_t>(y * width);
    for (int32_t p = 0; p < count; ++p) {
      for (int32_t x = 0; x < panel_w; ++x) {
        const size_t i = static_cast<size_t>((crop.y + y / crop.scale) * WIDTH + crop.x + x / crop.scale);
        row[p * (panel_w + PANEL_GAP) + x] = planes[p][i];
      }
    }
  }
  return pixels;
}

void save_panels(const std::filesystem::path& path, const Crop& crop, const std::vector<const uint8_t*>& planes) {
  int32_t width = 0;
  int32_t height = 0;
  const std::vector<uint8_t> pixels = panels(crop, planes, width, height);
  write_grey_png(path.string(), width, height, pixels);
}

// The pattern's energy in the input and what is left of the clean content's difference in an
// output, over a set of samples.
struct Energies {
  double pattern = 0.0;
  double residual = 0.0;
  void add(double before, double after) {
    pattern += before * before;
    residual += after * after;
  }
  double left() const { return residual / pattern; }
  double removed() const { return 1.0 - left(); }
};

std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

}  // namespace

std::string run_demo(const std::string& dir, host::PluginModule plugin, const FilterSettings& settings) {
  const std::filesystem::path folder(dir);
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) throw IoError("cannot create folder " + single_quoted(dir) + ": " + failed.message());

  MemoryOutput input_bytes;
  Y4mWriter input_writer(input_bytes);
  input_writer.write_header(demo_header());
  std::vector<int32_t> clean;
  for (int32_t t = 0; t < FRAMES; ++t) {
    const StreamFrame frame = make_frame(t, clean);
    input_writer.write_frame(frame.marker_params, frame.data);
  }
  save(folder / "demo-in.y4m", input_bytes.bytes());

  MemoryInput input(input_bytes.bytes());
  ByteReader input_reader(input);
  Y4mSource source(input_reader);
  Y4mSink sink(source.header());
  std::unique_ptr<host::StandInHost> filter_host = start_host(std::move(plugin), WIDTH, HEIGHT, settings);
  MemoryOutput output_bytes;
  Progress silent(false, stderr);
  const FilterResult result =
      filter_stream(source, sink, *filter_host, output_bytes, silent, UnfilteredFrames::out_of_memory);
  save(folder / "demo-out.y4m", output_bytes.bytes());

  // Both clips against the content without the pattern, the still detail on its own; the output
  // also as --max-change and --show changes make it.
  MemoryInput in_again(input_bytes.bytes());
  MemoryInput out_again(output_bytes.bytes());
  ByteReader in_reader(in_again);
  ByteReader out_reader(out_again);
  Y4mReader in_frames(in_reader);
  Y4mReader out_frames(out_reader);
  const FrameLayout& layout = in_frames.header().layout;
  const int32_t max_steps = level_steps(DEMO_MAX_CHANGE, 8);
  StreamFrame in_frame;
  StreamFrame out_frame;
  std::vector<uint8_t> capped;
  std::vector<uint8_t> changes;
  std::vector<uint8_t> capped_changes;
  Energies away;
  Energies away_capped;
  Energies detail;
  Energies detail_capped;
  for (int32_t t = 0; in_frames.read_frame(in_frame) && out_frames.read_frame(out_frame); ++t) {
    capped = out_frame.data;
    cap_luma_changes(layout, in_frame.data.data(), capped.data(), max_steps);
    make_frame(t, clean);
    for (size_t i = 0; i < clean.size(); ++i) {
      const int32_t r = static_cast<int32_t>(i) / WIDTH;
      const int32_t c = static_cast<int32_t>(i) % WIDTH;
      if (in_detail(r, c)) {
        detail.add(in_frame.data[i] - clean[i], out_frame.data[i] - clean[i]);
        detail_capped.add(in_frame.data[i] - clean[i], capped[i] - clean[i]);
      } else {
        away.add(in_frame.data[i] - clean[i], out_frame.data[i] - clean[i]);
        away_capped.add(in_frame.data[i] - clean[i], capped[i] - clean[i]);
      }
    }
    if (t != PICTURE_FRAME) continue;
    std::vector<uint8_t> removed(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) {
      const int32_t removed_here = in_frame.data[i] - out_frame.data[i];
      removed[i] = static_cast<uint8_t>(std::clamp(128 + REMOVED_GAIN * removed_here, 0, 255));
    }
    save_panels(folder / "demo.png", PATTERN_CROP, {in_frame.data.data(), out_frame.data.data(), removed.data()});
    save_panels(folder / "demo-max-change.png", DETAIL_CROP,
                {in_frame.data.data(), out_frame.data.data(), capped.data()});
    make_changes_frame(layout, in_frame.data.data(), out_frame.data.data(), changes);
    make_changes_frame(layout, in_frame.data.data(), capped.data(), capped_changes);
    save_panels(folder / "demo-changes.png", CHANGES_CROP, {changes.data(), capped_changes.data()});
  }

  const double pixels_total = static_cast<double>(WIDTH) * HEIGHT * FRAMES;
  std::string report = "demo: " + std::to_string(result.frames) + " frames of " + std::to_string(WIDTH) + "x" +
                       std::to_string(HEIGHT) + " in " + printable(folder.string()) + " (demo-in.y4m, demo-out.y4m)\n";
  report += "pixels replaced: " + percent(result.pixels_changed / pixels_total) + "\n";
  const std::string with_cap = " with --max-change " + std::to_string(DEMO_MAX_CHANGE);
  report += "pattern energy removed: " + percent(away.removed()) + " (away from the still detail), " +
            percent(away_capped.removed()) + with_cap + "\n";
  report += "still detail: error left " + percent(detail.left()) + " of the pattern's energy, " +
            percent(detail_capped.left()) + with_cap + "\n";
  report += "pictures: demo.png (input, output, removed pattern), demo-changes.png (--show changes, without and" +
            with_cap + "), demo-max-change.png (still detail: input, output, output" + with_cap + ")\n";
  return report;
}

#endif

}  // namespace tool
