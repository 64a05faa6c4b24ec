/*
 * Turns RGB frames into a composite signal and takes luma back out of it. The calls run in order:
 * to_yuv, low_pass_chroma on the planes in place, composite to add the modulated chroma to the
 * luma, then decode. Decoding the plain luma plane with the same decoder gives the picture without
 * dots to compare against. No state is kept between calls, so the frame number has to be passed in
 * for the subcarrier's phase.
 */
#include "composite_model.h"

#include <cmath>

namespace quality {
namespace {

constexpr double PI = 3.14159265358979323846;

// A symmetric FIR across each row; samples past the edges repeat the edge.
std::vector<double> filter_rows(const std::vector<double>& in, int32_t width, const std::vector<double>& taps) {
  // The number of taps must be odd, so that taps[radius] weighs the sample itself: 11 taps give a
  // radius of 5. The input must hold whole rows.
  const int32_t radius = static_cast<int32_t>(taps.size() / 2);
  const int32_t height = static_cast<int32_t>(in.size() / width);
  std::vector<double> out(in.size());
  for (int32_t y = 0; y < height; ++y) {
    const double* row = &in[static_cast<size_t>(y) * width];
    for (int32_t x = 0; x < width; ++x) {
      double sum = 0;
      for (int32_t k = -radius; k <= radius; ++k) {
        const int32_t at = std::min(std::max(x + k, 0), width - 1);
        sum += taps[k + radius] * row[at];
      }
      out[static_cast<size_t>(y) * width + x] = sum;
    }
  }
  return out;
}

// Each row averaged with the row two above; the first row of each field stands in for its own line
// before.
std::vector<double> comb_lines(const std::vector<double>& in, int32_t width) {
  const int32_t height = static_cast<int32_t>(in.size() / width);
  std::vector<double> out(in.size());
  for (int32_t y = 0; y < height; ++y) {
    const double* row = &in[static_cast<size_t>(y) * width];
    const double* above = &in[static_cast<size_t>(y >= 2 ? y - 2 : y) * width];
    for (int32_t x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = 0.5 * (row[x] + above[x]);
  }
  return out;
}

// Convolving two sets of taps gives one filter that does the work of both in turn, so the zeros of
// each are kept; 3 and 3 taps make 5.
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> c(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  }
  return c;
}

// Zeros at +-f cycles a sample, unit gain at DC.
std::vector<double> notch_at(double f) {
  // The taps 1, -2c, 1 have the response 2 cos(2 pi v) - 2c, which is zero at v = +-f. Dividing by
  // its value at v = 0 keeps flat areas at their level. At 227.5 / 858 = 0.265 the taps are about
  // 0.457, 0.087, 0.457. An f of 0 would divide by zero.
  const double c = std::cos(2 * PI * f);
  const double dc = 2 - 2 * c;
  return {1 / dc, -2 * c / dc, 1 / dc};
}

}  // namespace

YuvPlanes to_yuv(const RgbFrame& frame) {
  YuvPlanes p;
  p.width = frame.width;
  p.height = frame.height;
  const size_t n = static_cast<size_t>(frame.width) * frame.height;
  p.y.resize(n);
  p.u.resize(n);
  p.v.resize(n);
  const double scale = 219.0 / 255.0;
  for (size_t i = 0; i < n; ++i) {
    const double r = frame.rgb[3 * i], g = frame.rgb[3 * i + 1], b = frame.rgb[3 * i + 2];
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    p.y[i] = 16 + scale * luma;
    p.u[i] = scale * 0.492 * (b - luma);
    p.v[i] = scale * 0.877 * (r - luma);
  }
  return p;
}

void low_pass_chroma(YuvPlanes& planes, const Sampling& sampling) {
  // A Gaussian of 1.38 samples at 13.5 MHz: half power at 0.096 cycles a sample, 1.3 MHz; as many
  // microseconds wide at other rates.
  const double sigma = 1.376 * sampling.samples_per_line / 858.0;
  std::vector<double> taps;
  double sum = 0;
  for (int k = -5; k <= 5; ++k) {
    taps.push_back(std::exp(-k * k / (2 * sigma * sigma)));
    sum += taps.back();
  }
  // With the taps summing to 1, flat colour keeps its strength even though the Gaussian is cut off
  // at 5 samples.
  for (double& t : taps) t /= sum;
  planes.u = filter_rows(planes.u, planes.width, taps);
  planes.v = filter_rows(planes.v, planes.width, taps);
}

std::vector<double> composite(const YuvPlanes& planes, int64_t frame_number, const Sampling& sampling) {
  const double cycles_per_sample = sampling.subcarrier_cycles_per_sample();
  std::vector<double> out(planes.y.size());
  for (int32_t y = 0; y < planes.height; ++y) {
    for (int32_t x = 0; x < planes.width; ++x) {
      // Two rows down the phase is half a cycle back, which flips the chroma's sign and lets
      // line_comb cancel it. The next frame flips it too, so dots on a still picture alternate
      // about the true luma.
      const double cycles = cycles_per_sample * x - 0.25 * y + 0.5 * static_cast<double>(frame_number % 2);
      const double phase = 2 * PI * cycles;
      const size_t i = static_cast<size_t>(y) * planes.width + x;
      out[i] = planes.y[i] + planes.u[i] * std::sin(phase) + planes.v[i] * std::cos(phase);
    }
  }
  return out;
}

const char* decoder_name(Decoder d) {
  switch (d) {
    case Decoder::deep_notch:
      return "deep notch";
    case Decoder::notch:
      return "notch";
    case Decoder::low_pass:
      return "1-2-1";
    case Decoder::line_comb:
      return "line comb";
  }
  return "";
}

std::vector<double> decode(Decoder d, const std::vector<double>& signal, int32_t width, const Sampling& sampling) {
  const double f = sampling.subcarrier_cycles_per_sample();
  std::vector<double> taps;
  switch (d) {
    case Decoder::notch:
      taps = notch_at(f);
      break;
    case Decoder::deep_notch:
      taps = convolve(convolve(notch_at(f - 0.05), notch_at(f)), notch_at(f + 0.05));
      break;
    case Decoder::low_pass:
      // At 0.265 cycles a sample this still passes about 45% of the subcarrier, hence the strong
      // dots.
      taps = {0.25, 0.5, 0.25};
      break;
    case Decoder::line_comb:
      return comb_lines(signal, width);
  }
  return filter_rows(signal, width, taps);
}

}  // namespace quality
