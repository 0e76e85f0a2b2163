#pragma once
// Which build of every pixel loop runs. All three builds give bit-identical pixels.

#include <cstdint>

namespace raster {

enum class SimdLevel : std::uint8_t { baseline = 0, sse41 = 1, avx2 = 2 };

// The rule on reported processor features: without SSE4.1 the level is baseline even
// when AVX2 is reported; otherwise AVX2 when present, else SSE4.1. [any thread]
constexpr SimdLevel simd_level_for(bool has_sse41, bool has_avx2) {
  if (!has_sse41) return SimdLevel::baseline;
  return has_avx2 ? SimdLevel::avx2 : SimdLevel::sse41;
}

// Queries this processor; meant to be called once, when a pipeline is created.
// [any thread]
SimdLevel detect_simd_level();

}  // namespace raster
