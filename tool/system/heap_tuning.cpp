#include "tool/system/heap_tuning.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tool {

void keep_frame_buffers_in_heap() {
#if defined(__GLIBC__)
  // Blocks from this size up still get mappings of their own: 32 MiB, the most glibc accepts on a
  // 64-bit system (a 32-bit one refuses anything above 512 KiB and keeps its default).
  constexpr int MAPPED_FROM = 32 << 20;
  constexpr int TRIMMED_FROM = 256 << 20;  // free space at the heap's top kept up to this size
  mallopt(M_MMAP_THRESHOLD, MAPPED_FROM);
  mallopt(M_TRIM_THRESHOLD, TRIMMED_FROM);
#endif
}

}  // namespace tool
