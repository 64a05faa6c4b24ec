/*
 * Moves pictures between ffmpeg, memory and disk for the quality bench. Footage arrives as raw RGB
 * bytes over a pipe from an ffmpeg child process. Planes computed as doubles become bytes through
 * to_samples, chroma is made straight from the RGB frame, and whole clips go out to Y4M files and
 * come back from them. The readers and the writer throw std::runtime_error when they fail, while
 * run just returns false and leaves the throwing to its caller.
 */
#include "clip_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quality {

// Single quotes stop the shell from expanding the text. A quote inside it closes the string, adds
// an escaped quote and opens the string again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<RgbFrame> read_footage(const std::string& ffmpeg, const std::string& path, double start_seconds, bool crop,
                                   int32_t width, int32_t height, int32_t frames) {
  const std::string size = std::to_string(width) + ":" + std::to_string(height);
  const std::string filter = crop ? "crop=" + size : "scale=" + size + ":flags=bicubic";
  const std::string command = quoted(ffmpeg) + " -v error -ss " + std::to_string(start_seconds) + " -i " +
                              quoted(path) + " -vf " + filter + ",format=rgb24 -frames:v " + std::to_string(frames) +
                              " -f rawvideo -";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + ffmpeg);
  std::vector<RgbFrame> out;
  for (int32_t f = 0; f < frames; ++f) {
    RgbFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(static_cast<size_t>(width) * height * 3);
    // A short read means that ffmpeg ended early or failed. Leaving the loop still reaches pclose,
    // and the count check after it then throws.
    if (std::fread(frame.rgb.data(), 1, frame.rgb.size(), pipe) != frame.rgb.size()) break;
    out.push_back(std::move(frame));
  }
  pclose(pipe);
  if (out.size() != static_cast<size_t>(frames)) throw std::runtime_error("too few frames in " + path);
  return out;
}

std::vector<uint8_t> to_samples(const std::vector<double>& plane) {
  std::vector<uint8_t> out(plane.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    // The clamp comes before the cast, since a value out of range would not fit a byte: 255.7
    // gives 255 and -3.2 gives 0, while 16.5 rounds to 17.
    out[i] = static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, plane[i]))));
  }
  return out;
}

void chroma_420(const RgbFrame& frame, std::vector<uint8_t>& cb, std::vector<uint8_t>& cr) {
  const int32_t cw = frame.width / 2, ch = frame.height / 2;
  cb.assign(static_cast<size_t>(cw) * ch, 128);
  cr.assign(static_cast<size_t>(cw) * ch, 128);
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      double b_sum = 0, r_sum = 0;
      for (int32_t dy = 0; dy < 2; ++dy) {
        for (int32_t dx = 0; dx < 2; ++dx) {
          const size_t i = 3 * (static_cast<size_t>(2 * y + dy) * frame.width + 2 * x + dx);
          const double r = frame.rgb[i], g = frame.rgb[i + 1], b = frame.rgb[i + 2];
          const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
          // The divisors bring each difference to +-127.5 and 224/255 brings that to +-112, so
          // pure blue gives 128 + 112 = 240 and the average needs no clamp before its cast.
          b_sum += 128 + 224.0 / 255.0 * (b - luma) / 1.772;
          r_sum += 128 + 224.0 / 255.0 * (r - luma) / 1.402;
        }
      }
      cb[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(std::lround(b_sum / 4));
      cr[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(std::lround(r_sum / 4));
    }
  }
}

void write_y4m(const std::string& path, const Clip& clip) {
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << clip.width << " H" << clip.height << " F30000:1001 It A10:11 C420jpeg\n";
  for (size_t f = 0; f < clip.luma.size(); ++f) {
    out << "FRAME\n";
    out.write(reinterpret_cast<const char*>(clip.luma[f].data()), static_cast<std::streamsize>(clip.luma[f].size()));
    out.write(reinterpret_cast<const char*>(clip.cb[f].data()), static_cast<std::streamsize>(clip.cb[f].size()));
    out.write(reinterpret_cast<const char*>(clip.cr[f].data()), static_cast<std::streamsize>(clip.cr[f].size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

Clip read_y4m(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  if (!std::getline(in, header) || header.rfind("YUV4MPEG2 ", 0) != 0) throw std::runtime_error("not Y4M: " + path);
  Clip clip;
  size_t at = 0;
  // Each space starts a parameter, told by its first letter. A header without a C parameter is
  // taken as 4:2:0.
  while ((at = header.find(' ', at)) != std::string::npos) {
    ++at;
    if (header[at] == 'W') clip.width = std::atoi(header.c_str() + at + 1);
    if (header[at] == 'H') clip.height = std::atoi(header.c_str() + at + 1);
    if (header[at] == 'C' && header.compare(at, 4, "C420") != 0) throw std::runtime_error("not 4:2:0: " + path);
  }
  const size_t luma = static_cast<size_t>(clip.width) * clip.height;
  const size_t chroma = static_cast<size_t>(clip.width / 2) * (clip.height / 2);
  std::string marker;
  // The loop ends without an error where no bytes follow a whole frame. Parameters may follow the
  // word FRAME on its line, so just the start of the line is compared.
  while (std::getline(in, marker)) {
    if (marker.rfind("FRAME", 0) != 0) throw std::runtime_error("bad frame in " + path);
    std::vector<uint8_t> y(luma), cb(chroma), cr(chroma);
    in.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(luma));
    in.read(reinterpret_cast<char*>(cb.data()), static_cast<std::streamsize>(chroma));
    in.read(reinterpret_cast<char*>(cr.data()), static_cast<std::streamsize>(chroma));
    if (!in) throw std::runtime_error("short frame in " + path);
    clip.luma.push_back(std::move(y));
    clip.cb.push_back(std::move(cb));
    clip.cr.push_back(std::move(cr));
  }
  return clip;
}

}  // namespace quality
