// What the frame procedure does around the column filter for every frame it filters, written once,
// so that a program that filters frames by another path (the command-line tool's threaded run) does
// exactly the same.
#pragma once

#include "editor/host_records.h"
#include "filter/kernels.h"

// The limits of the detail suppression, set before every frame is filtered.
inline void set_suppression_limits() {
  SUPPRESS_A = 400.0f;
  SUPPRESS_B = 300.0f;
  SUPPRESS_C = 800.0f;
}

template <typename Image>
struct Neighbours {
  const Image* prev;
  const Image* next;
};
using NeighbourImages = Neighbours<PIXEL_YC>;

// The images the frame is compared with, from the previous and the next frame's (null where there
// is none). At either end of the clip the one neighbour stands in for both. A clip of a single frame
// has none: the frame itself takes their place, so no pixel passes the temporal test. The same for
// the editor's images and for planes of their luma.
template <typename Image>
inline Neighbours<Image> neighbours_of(const Image* prev, const Image* next, const Image* current) {
  if (prev == nullptr) prev = next != nullptr ? next : current;
  return Neighbours<Image>{prev, next != nullptr ? next : prev};
}

inline NeighbourImages neighbour_images(const PIXEL_YC* prev, const PIXEL_YC* next, const PIXEL_YC* current) {
  return neighbours_of(prev, next, current);
}
