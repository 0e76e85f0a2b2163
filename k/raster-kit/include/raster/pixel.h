#pragma once
// The one pixel format of the rasterizer: four bytes, premultiplied alpha, alpha in the
// fourth byte; the first three are R, G, B, or B, G, R when the pipeline draws in `bgra`
// order. Read as a little-endian word a `bgra` pixel is 0xAARRGGBB (the layout of a 32-bit
// device-independent bitmap). Colours are blended as stored, never converted to linear
// light. A Pixel has byte alignment, so any caller buffer can be viewed as pixels.

#include <array>
#include <cstdint>

#include "ui/geometry.h"

namespace raster {

using Pixel = std::array<std::uint8_t, 4>;
static_assert(sizeof(Pixel) == 4 && alignof(Pixel) == 1);

// The packed 32-bit colour of texels and vertices: byte 0 in the low bits.
constexpr std::uint32_t pack_pixel(Pixel p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr Pixel unpack_pixel(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// A toolkit colour (R, G, B, A) packed in the surface's channel order: with `bgra` the
// red and blue bytes trade places.
constexpr std::uint32_t surface_color(ui::Color32 c, bool bgra) {
  return bgra ? pack_pixel({c.b, c.g, c.r, c.a}) : pack_pixel({c.r, c.g, c.b, c.a});
}

}  // namespace raster
