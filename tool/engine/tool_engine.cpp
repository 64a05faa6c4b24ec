#include "tool/engine/tool_engine.h"

#include "filter/kernels.h"
#include "simd/stream_copy_blocks.h"
#ifdef VELTRANE_HAVE_AVX2
#include "simd/clean_block_avx2.h"
#include "simd/decide_block_avx2.h"
#endif

namespace tool {

column_engine fill_column_engine(int32_t variant, bool avx2) {
  column_engine engine = kernel_table_engine(VARIANT_FPU);
  if (variant == VARIANT_3DNOW) engine = kernel_table_engine(VARIANT_3DNOW);
  if (variant != VARIANT_SSE) return engine;
  // The tool's suppression writes its band back with ordinary stores: the next kernel reads it at once.
  engine = kernel_table_engine(VARIANT_SSE);
  engine.kernels.suppress_detail = suppress_detail_sse_cached;
  if (!avx2) return engine;
#ifdef VELTRANE_HAVE_AVX2
  engine.clean_block = clean_block_avx2;
  engine.decide_block = decide_block_avx2;
#endif
  return engine;
}

}  // namespace tool
