/*
 * Chooses the SIMD level from what the running processor reports supporting.
 */
#include "raster/simd_level.h"

namespace raster {

SimdLevel detect_simd_level() {
  __builtin_cpu_init();
  return simd_level_for(__builtin_cpu_supports("sse4.1") != 0, __builtin_cpu_supports("avx2") != 0);
}

}  // namespace raster
