// The stress sets' footage: real frames made into the cases a meter and a cap find hard (a pan, a
// held picture, grain, dots in a small part of the frame, black bars, a cut, dots that grow). Each
// changes the picture itself, so the reference (the decode without chroma) has it too.
#pragma once

#include <cstdint>
#include <vector>

#include "composite_model.h"

namespace quality {

// `frames` frames of width x height looking at `wide` (a frame at least width + speed * (frames -
// 1) wide) through a window that moves right by `speed` columns a frame.
std::vector<RgbFrame> panned(const RgbFrame& wide, int32_t width, int32_t frames, int32_t speed);

// `frames` copies of one frame: a scene that holds still.
std::vector<RgbFrame> held(const RgbFrame& frame, int32_t frames);

// Grey: R = G = B = the luma, so no chroma and no dots.
void desaturate(RgbFrame& frame);

// A still logo of saturated colour bars over `percent` of the frame, centred, on a picture made grey:
// the dots are in the logo alone.
void dotted_logo(RgbFrame& frame, int32_t percent);

// `rows` black rows at the top and as many at the bottom.
void letterbox(RgbFrame& frame, int32_t rows);

// Film grain on the luma: `rms` levels, Gaussian, independent from sample to sample and frame to frame
// (`seed` gives the frame's own), the same for every run.
void add_grain(YuvPlanes& planes, double rms, uint64_t seed);

// The chroma times `gain`: weaker colour, so fainter dots.
void scale_chroma(YuvPlanes& planes, double gain);

}  // namespace quality
