/*
 * Gives a flat span of pixels a checked view by rows, and hands failure messages to the base
 * library. The constructor checks the sides alone; the length of the span is checked against each
 * range as it is asked for.
 */
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "raster/panic.h"
#include "raster/surface_buffer.h"

namespace raster {

void panic(std::string_view message) {
  base::fail_invariant(message);
}

SurfaceBuffer::SurfaceBuffer(std::span<Pixel> pixels_in, std::uint64_t width_in,
                             std::uint64_t height_in)
    : pixels(pixels_in), width(width_in), height(height_in) {
  if (width == 0) panic("assertion failed: width > 0");
  if (height == 0) panic("assertion failed: height > 0");
  // The zero checks come first because an unsigned 0 - 1 would wrap.
  max_x = width - 1;
  max_y = height - 1;
}

std::span<Pixel> SurfaceBuffer::row(std::uint64_t y) const {
  return row_range(y, 0, width);
}

std::span<Pixel> SurfaceBuffer::row_range(std::uint64_t y, std::uint64_t x0,
                                          std::uint64_t x1) const {
  // Every product is checked so that a huge y cannot wrap around into the slice.
  unsigned __int128 start = static_cast<unsigned __int128>(y) * width + x0;
  // The end is exclusive: columns 1..4 of row 2 at width 10 are pixels 21 to 23.
  unsigned __int128 end = static_cast<unsigned __int128>(y) * width + x1;
  if (y >= height || x0 > x1 || x1 > width || end > pixels.size()) {
    panic(fmt::format("index out of range: row {} columns {}..{} of a {} x {} view over {} pixels",
                      y, x0, x1, width, height, pixels.size()));
  }
  return pixels.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace raster
