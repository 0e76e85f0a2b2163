#pragma once
// The pixel kernels: six triangle fills, three rectangle fills and the row kernels, each
// in a baseline, an SSE4.1 and an AVX2 build chosen by SimdLevel. Every build writes
// bit-identical pixels; the builds differ only in how many pixels one step handles.

#include <array>
#include <cstdint>
#include <span>

#include "raster/cpu_texture.h"
#include "raster/pixel.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"
#include "raster/triangle_setup.h"
#include "ui/geometry.h"

namespace raster {

// One triangle (or, for the rectangle fills, the first triangle of a rectangle) as the
// mesh traversal hands it to a kernel. Kernels only read it.
struct FillJob {
  PixelClip clip;                                 // inside the target; nothing outside is written
  std::array<ui::Vec2, 3> positions{};            // target pixels, translation applied
  std::array<std::array<float, 2>, 3> uvs{};      // normalised texture coordinates
  std::array<std::array<float, 4>, 3> colours{};  // byte / 255, premultiplied, alpha last
  ui::Vec2 bounds_min;                            // per-axis extremes of the positions
  ui::Vec2 bounds_max;
  std::uint32_t texel = 0xFFFFFFFFu;          // sampled once when all uvs are equal
  std::uint32_t vertex_colour = 0xFFFFFFFFu;  // the first vertex's colour when all are equal
  std::uint32_t solid_colour = 0xFFFFFFFFu;   // uniform colour times texel
};

// The six triangle kinds, cheapest first. The caller guarantees each kind's precondition:
// solid kinds need equal uvs and equal colours (opaque: solid alpha 255); gradient kinds
// equal uvs (opaque: texel alpha and all three vertex alphas 255); textured_blend equal
// colours; textured_gradient_blend nothing.
enum class TriangleKind : std::uint8_t {
  solid_opaque,
  solid_blend,
  gradient_opaque,
  gradient_blend,
  textured_blend,
  textured_gradient_blend,
};

// The rectangle fills: store the solid colour, blend it, or draw the texture tinted by
// the vertex colour (copying texel rows when the image sits at its natural size).
enum class RectKind : std::uint8_t { opaque, blend, textured };

// A gradient span's running colour (four lanes, alpha last) and its per-pixel step.
struct GradientState {
  std::array<float, 4> colour{};
  std::array<float, 4> step{};
};

// Fills the triangle's covered pixels inside job.clip; the sampling kinds read `texture`
// (never null for them). A triangle the setup rejects writes nothing. [any thread: one
// call per target at a time]
void fill_triangle(SimdLevel level, TriangleKind kind, SubpixelPrecision precision,
                   const SurfaceBuffer& target, const FillJob& job, const CpuTexture* texture);

// Fills the rectangle job.bounds_min..bounds_max inside job.clip. Returns true when a
// textured rectangle was drawn by copying texel rows, without sampling. [any thread]
bool fill_rect(SimdLevel level, RectKind kind, const SurfaceBuffer& target, const FillJob& job,
               const CpuTexture* texture);

// destination[i] = source_over(source[i], destination[i]); stops the program when the
// lengths differ. [any thread]
void composite_row(SimdLevel level, std::span<const Pixel> source, std::span<Pixel> destination);

// destination[i] = source_over(modulate(texels[i], colour), destination[i]); stops the
// program when the lengths differ. [any thread]
void modulate_composite_row(SimdLevel level, std::span<const std::uint32_t> texels,
                            std::uint32_t colour, std::span<Pixel> destination);

// pixels[i] = source_over(modulate(pack(colour), texel), pixels[i]) with the colour
// advanced by one step after each pixel; the advanced colour is left in `state`.
// [any thread]
void blend_gradient_span(SimdLevel level, GradientState& state, std::uint32_t texel,
                         std::span<Pixel> pixels);

}  // namespace raster
