/*
 * Routes each fill or row operation to the kernel build for the caller's SIMD level, through one
 * table lookup and one indirect call. The processor is not queried here, so the level passed in
 * must be one it supports.
 */
#include <fmt/format.h>

#include "color/kernel_table.h"
#include "raster/panic.h"

namespace raster {

const KernelTable& kernels_for(SimdLevel level) {
  switch (static_cast<std::uint8_t>(level)) {
    case 0:
      return baseline::kKernels;
    case 1:
      return sse41::kKernels;
    default:
      return avx2::kKernels;
  }
}

void fill_triangle(SimdLevel level, TriangleKind kind, SubpixelPrecision precision,
                   const SurfaceBuffer& target, const FillJob& job, const CpuTexture* texture) {
  // The kind's numeric value is the slot index, unchecked, so the order of TriangleKind must match
  // the six slots of every build's table.
  kernels_for(level).triangle[static_cast<int>(kind)](target, job, texture, precision);
}

bool fill_rect(SimdLevel level, RectKind kind, const SurfaceBuffer& target, const FillJob& job,
               const CpuTexture* texture) {
  return kernels_for(level).rect[static_cast<int>(kind)](target, job, texture);
}

namespace {
// Row kernels receive bare pointers and one count; unequal rows, say 64 and 60, stop here before a
// kernel could run past the shorter.
void require_equal_lengths(std::size_t a, std::size_t b) {
  if (a != b) panic(fmt::format("assertion failed: row lengths differ ({} and {})", a, b));
}
}  // namespace

void composite_row(SimdLevel level, std::span<const Pixel> source, std::span<Pixel> destination) {
  require_equal_lengths(source.size(), destination.size());
  kernels_for(level).composite_row(source.data(), destination.data(), destination.size());
}

void modulate_composite_row(SimdLevel level, std::span<const std::uint32_t> texels,
                            std::uint32_t colour, std::span<Pixel> destination) {
  require_equal_lengths(texels.size(), destination.size());
  kernels_for(level).modulate_composite_row(texels.data(), colour, destination.data(),
                                            destination.size());
}

void blend_gradient_span(SimdLevel level, GradientState& state, std::uint32_t texel,
                         std::span<Pixel> pixels) {
  // The colour pointer is mutable, letting the kernel update the caller's state; the step is read
  // only.
  kernels_for(level).blend_gradient_span(state.colour.data(), state.step.data(), texel,
                                         pixels.data(), pixels.size());
}

}  // namespace raster
