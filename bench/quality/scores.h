// How well a filter did on a clip, against the decode without chroma (the reference).
#pragma once

#include <vector>

#include "clip_files.h"

namespace quality {

struct Score {
  double psnr_db = 0;          // of the luma against the reference
  double dot_energy_left = 0;  // the dot band's energy of (output - reference) over that of (input - reference)
};

Score score(const Clip& reference, const Clip& input, const Clip& output);

// The share of luma samples that differ between two clips (a filter's input and output).
double share_moved(const Clip& input, const Clip& output);

}  // namespace quality
