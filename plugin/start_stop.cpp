#include <cstdint>

#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "plugin/plugin.h"
#include "simd/cpu_detect.h"

// The kernel variant is fixed here, before anything is allocated, and stays for every frame until
// the next start. A start without its work buffers reports failure rather than leave every frame to
// pass through unfiltered without a word.
int32_t func_init(FILTER*) {
  cpu_variant = select_variant();
  return work_buffers_allocate() ? 1 : 0;
}

int32_t func_exit(FILTER*) {
  work_buffers_release();
  return 1;
}
