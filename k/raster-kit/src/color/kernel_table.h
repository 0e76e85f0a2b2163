#pragma once
// The entry points of one instruction-set build of the kernels, as plain function
// pointers: the baseline code reaches the SSE4.1 and AVX2 builds only through these, so
// nothing compiled for a wider instruction set is ever inlined into baseline code.

#include <cstdint>

#include "raster/fill_kernels.h"

namespace raster {

struct KernelTable {
  void (*triangle[6])(const SurfaceBuffer&, const FillJob&, const CpuTexture*, SubpixelPrecision);
  bool (*rect[3])(const SurfaceBuffer&, const FillJob&, const CpuTexture*);
  void (*composite_row)(const Pixel* source, Pixel* destination, std::uint64_t count);
  void (*modulate_composite_row)(const std::uint32_t* texels, std::uint32_t colour,
                                 Pixel* destination, std::uint64_t count);
  void (*blend_gradient_span)(float* colour, const float* step, std::uint32_t texel, Pixel* pixels,
                              std::uint64_t count);
};

namespace baseline {
extern const KernelTable kKernels;
}
namespace sse41 {
extern const KernelTable kKernels;
}
namespace avx2 {
extern const KernelTable kKernels;
}

// The build for a level; any value above SSE4.1 runs the AVX2 build. [any thread]
const KernelTable& kernels_for(SimdLevel level);

}  // namespace raster
