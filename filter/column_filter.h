// The per-frame dot-crawl filter: every pixel column except the first and the last runs through the
// eight wavelet kernel calls, and a pixel's luma takes its cleaned candidate where it stands out both
// from a horizontal neighbour (th2d) and from the previous or next frame (th3d).
#pragma once

#include <cstdint>

#include "plugin/host_records.h"

// Reads ycp_edit, prev_image and next_image; writes rows 0..h-1, columns 0..w-1 of ycp_temp and
// nothing else. Needs the work buffers and 1 <= w <= max_w, 0 <= h <= 480.
void column_filter(int32_t cpu_variant, const FILTER_PROC_INFO* proc_info, const PIXEL_YC* prev_image,
                   const PIXEL_YC* next_image, int16_t th2d, int16_t th3d);
