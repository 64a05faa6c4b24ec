/*
 * Builds a synthetic clip with a known dot pattern, runs the filter over it and measures how much
 * of the pattern is gone. Each frame is clean content plus the pattern; the clip is written as a
 * Y4M stream in memory, saved, and filtered through the same stream code that files use. Both
 * streams are then read again from the start, and the clean content is computed afresh for each
 * frame as the reference. This works only because make_frame depends on nothing but the frame
 * number. Without libpng the demo just refuses to run.
 */
#include "tool/demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/byte_streams.h"
#include "tool/frame_codec.h"
#include "tool/message_text.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"
#include "tool/y4m_writer.h"

#ifdef VELTRANE_HAVE_PNG
#include "tool/png_writer.h"
#endif

namespace tool {

// Two rows up, two rows down, with the sign flipped in the next column and again in the next
// frame. In frame 0, column 0 gives +1, +1, -1, -1 for rows 0 to 3 and column 1 gives -1, -1, +1,
// +1. Any four successive rows of a column sum to zero, as do two successive frames, so the
// pattern leaves the average brightness alone.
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

// The 4:2:0 tag must agree with the plane sizes make_frame produces, since readers derive the
// frame's byte count from this line.
std::string demo_header() {
  return "YUV4MPEG2 W" + std::to_string(WIDTH) + " H" + std::to_string(HEIGHT) +
         " F30000:1001 Ip A10:11 C420mpeg2 XYSCSS=420MPEG2";
}

// The crop in the picture: an edge of the moving disc, a corner of the moving checkerboard and the
// flat background, each enlarged so the dots are visible.
constexpr int32_t CROP_X = 320;
constexpr int32_t CROP_Y = 120;
constexpr int32_t CROP_W = 128;
constexpr int32_t CROP_H = 96;
constexpr int32_t CROP_SCALE = 4;
constexpr int32_t PANEL_GAP = 12;
constexpr int32_t REMOVED_GAIN = 8;  // the removed pattern around mid grey, amplified
// Must stay below FRAMES, or the picture is never filled. In frame 8 the disc's centre is at
// column 180 + 12 * 8 = 276, which puts its right edge inside the crop.
constexpr int32_t PICTURE_FRAME = FRAMES / 2;

// Content without the pattern: a gentle ramp, a bright disc moving right and a checkerboard moving
// left, all within 40..210 so the pattern never clips.
int32_t clean_luma(int32_t r, int32_t c, int32_t t) {
  double v = 50.0 + 60.0 * c / (WIDTH - 1) + 20.0 * r / (HEIGHT - 1);
  if (r >= 40 && r < 180 && c >= 400 && c < 680) {
    // Adding to the column as t grows moves the squares left by 6 pixels a frame, so a 24-pixel
    // square passes in four frames.
    const int32_t shifted = c + 6 * t;
    v = ((shifted / 24 + r / 24) % 2) ? 170.0 : 70.0;
  }
  const double dx = c - (180.0 + 12.0 * t);
  const double dy = r - 240.0;
  // The share of the pixel the disc covers, which gives it a soft edge one pixel wide: 1 up to a
  // distance of 89.5 from the centre, 0.5 at 90, 0 from 90.5 on. Blending comes last, so the disc
  // passes in front of the checkerboard.
  const double cover = std::clamp(90.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
  v = v * (1.0 - cover) + 200.0 * cover;
  return static_cast<int32_t>(std::lround(v));
}

// Returns the frame with the pattern as planar 4:2:0 and leaves the luma without it in clean, as
// the reference for measuring. Only luma carries the pattern; the chroma planes are ramps that do
// not change over time.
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
  // Closed explicitly because close() throws when the last bytes cannot be written, while the
  // destructor ignores such a failure.
  out.close();
}

// Input, output and removed pattern of one frame's crop, side by side.
std::vector<uint8_t> picture(const std::vector<uint8_t>& in, const std::vector<uint8_t>& out, int32_t& width,
                             int32_t& height) {
  const int32_t panel_w = CROP_W * CROP_SCALE;
  // Three panels of 128 * 4 = 512 pixels and two gaps of 12 make 1560 by 384.
  width = 3 * panel_w + 2 * PANEL_GAP;
  height = CROP_H * CROP_SCALE;
  // Starts all white; the gaps are never written and stay so.
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 255);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < panel_w; ++x) {
      // Integer division repeats each source pixel in a 4 by 4 block: x = 5, y = 0 reads row 120,
      // column 321.
      const size_t i = static_cast<size_t>((CROP_Y + y / CROP_SCALE) * WIDTH + CROP_X + x / CROP_SCALE);
      // A fully removed dot of +5 gives 128 + 8 * 5 = 168 and one of -5 gives 88; an unchanged
      // pixel stays at 128.
      const int32_t removed = std::clamp(128 + REMOVED_GAIN * (in[i] - out[i]), 0, 255);
      uint8_t* row = pixels.data() + static_cast<size_t>(y * width);
      row[x] = in[i];
      row[panel_w + PANEL_GAP + x] = out[i];
      row[2 * (panel_w + PANEL_GAP) + x] = static_cast<uint8_t>(removed);
    }
  }
  return pixels;
}

std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

}  // namespace

std::string run_demo(const std::string& dir, host::PluginModule plugin, const FilterSettings& settings) {
  const std::filesystem::path folder(dir);
  std::error_code failed;
  // The error_code overload keeps a failure from surfacing as a filesystem exception, so it can be
  // reported as IoError. A folder that already exists is not an error.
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
  // Saved before the filter starts, so the input clip is there even if filtering throws.
  save(folder / "demo-in.y4m", input_bytes.bytes());

  MemoryInput input(input_bytes.bytes());
  ByteReader input_reader(input);
  Y4mCodec codec(input_reader);
  std::unique_ptr<host::StandInHost> filter_host = start_host(std::move(plugin), WIDTH, HEIGHT, settings);
  MemoryOutput output_bytes;
  Progress silent(false, stderr);
  const FilterResult result = filter_stream(codec, *filter_host, output_bytes, silent, UnfilteredFrames::out_of_memory);
  save(folder / "demo-out.y4m", output_bytes.bytes());

  // Compare both clips against the content without the pattern.
  MemoryInput in_again(input_bytes.bytes());
  // Fresh inputs are needed because filtering has consumed the first one.
  MemoryInput out_again(output_bytes.bytes());
  ByteReader in_reader(in_again);
  ByteReader out_reader(out_again);
  Y4mReader in_frames(in_reader);
  Y4mReader out_frames(out_reader);
  StreamFrame in_frame;
  StreamFrame out_frame;
  double pattern_energy = 0.0;
  double residual_energy = 0.0;
  int32_t picture_w = 0;
  int32_t picture_h = 0;
  std::vector<uint8_t> pixels;
  for (int32_t t = 0; in_frames.read_frame(in_frame) && out_frames.read_frame(out_frame); ++t) {
    // Called only to refill clean; t must keep step with the frames read, or the reference would
    // show the moving shapes elsewhere.
    make_frame(t, clean);
    // clean holds luma only, so the chroma planes that follow in data stay out of the sums.
    for (size_t i = 0; i < clean.size(); ++i) {
      // This is always +5 or -5, since the content leaves room for the pattern, so each pixel adds
      // 25 to pattern_energy.
      const double before = in_frame.data[i] - clean[i];
      const double after = out_frame.data[i] - clean[i];
      pattern_energy += before * before;
      residual_energy += after * after;
    }
    if (t == PICTURE_FRAME) pixels = picture(in_frame.data, out_frame.data, picture_w, picture_h);
  }
  write_grey_png((folder / "demo.png").string(), picture_w, picture_h, pixels);

  const double pixels_total = static_cast<double>(WIDTH) * HEIGHT * FRAMES;
  std::string report = "demo: " + std::to_string(result.frames) + " frames of " + std::to_string(WIDTH) + "x" +
                       std::to_string(HEIGHT) + " in " + printable(folder.string()) +
                       " (demo-in.y4m, demo-out.y4m, demo.png: input, output, removed pattern)\n";
  report += "pixels replaced: " + percent(result.pixels_changed / pixels_total) + "\n";
  // If each output pixel were still off by 1, the residual would be 1/25 of the pattern and the
  // report would say 96.0%. The figure turns negative when the filter adds more error than it
  // removes.
  report += "pattern energy removed: " + percent(1.0 - residual_energy / pattern_energy) + "\n";
  return report;
}

#endif

}  // namespace tool
