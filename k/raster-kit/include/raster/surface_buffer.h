#pragma once
// A writable view of a rectangle of caller-owned pixels (the editor's buffer, the
// pipeline's image, a layer's pixel block). Rows follow one another with stride `width`.

#include <cstdint>
#include <span>

#include "raster/pixel.h"

namespace raster {

struct SurfaceBuffer {
  std::span<Pixel> pixels;   // borrowed
  std::uint64_t width = 0;   // pixels per row, at least 1
  std::uint64_t height = 0;  // rows, at least 1
  std::uint64_t max_x = 0;   // width - 1
  std::uint64_t max_y = 0;   // height - 1

  // Stops the program with "assertion failed: width > 0" (checked first) or
  // "assertion failed: height > 0". The slice length is not compared with
  // width x height here: every row access checks its own bounds instead.
  // [any thread]
  SurfaceBuffer(std::span<Pixel> pixels, std::uint64_t width, std::uint64_t height);

  // Row y, all `width` pixels. Stops the program with an index-out-of-range message
  // when the row does not lie inside the slice. [any thread]
  std::span<Pixel> row(std::uint64_t y) const;

  // Pixels x0 .. x1 (half-open) of row y; stops the program when any lies outside the
  // row or the slice. [any thread]
  std::span<Pixel> row_range(std::uint64_t y, std::uint64_t x0, std::uint64_t x1) const;
};

}  // namespace raster
