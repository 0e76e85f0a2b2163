#pragma once
// Triangle setup for the fill kernels: snapping to a fixed-point grid, rejection of
// triangles that cannot produce pixels, the pixel box, three exact integer edge functions
// with their fill-rule biases, and per-row covered spans found by exact integer division
// (no pixel is tested on its own). Coverage is decided in integers only; floats serve the
// interpolated attributes.
//
// Rule of coverage: a pixel is drawn when its centre has all three edge values (bias
// included) >= 0. Pixel centres on a top or left edge of a clockwise triangle are left
// out, those on a bottom or right edge drawn, so triangles sharing an edge never both
// draw a pixel on it.

#include <array>
#include <cstdint>
#include <optional>

#include "raster/floor_divider.h"
#include "ui/geometry.h"

namespace raster {

// Fixed-point units per pixel. Coarse serves meshes whose extent exceeds 4096 pixels in
// either direction; fine everything else.
enum class SubpixelPrecision : std::uint8_t { fine, coarse };

constexpr std::int64_t subpixel_scale(SubpixelPrecision p) {
  return p == SubpixelPrecision::fine ? 256 : 4;
}

// A vertex on the fixed-point grid.
struct FixedPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct EdgeFunction {
  std::int64_t x_step = 0;     // change of the value per pixel to the right
  std::int64_t y_step = 0;     // change of the value per row down
  std::int64_t row_value = 0;  // value at the centre of the box's first pixel of the row
  std::int64_t bias = 0;       // 0 or -1; the value tested is row_value + bias
  FloorDivider divisor;        // |x_step|, 1 when x_step is 0

  constexpr std::int64_t tested() const { return row_value + bias; }
};

// Box in pixels, half-open, inside the clip; edges numbered by the vertex they face
// (edge 0 runs from vertex 1 to 2, edge 1 from 2 to 0, edge 2 from 0 to 1).
struct TriangleSetup {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float inverse_area = 0.0f;
  std::array<EdgeFunction, 3> edges{};

  constexpr std::int64_t box_width() const { return x1 - x0; }
  constexpr std::int64_t box_height() const { return y1 - y0; }
};

// A clip rectangle in whole pixels, half-open.
struct PixelClip {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Nothing when a coordinate is not finite or beyond 2^52 fixed-point units, the area is
// not positive (counter-clockwise on the y-down surface, or degenerate), the clipped box
// is empty, or an edge quantity does not fit 64 bits. Vertices are never reordered.
// [any thread]
std::optional<TriangleSetup> setup_triangle(const std::array<ui::Vec2, 3>& positions,
                                            const PixelClip& clip, SubpixelPrecision precision);

// The edge functions of snapped vertices, valued at `first_centre` (the fixed-point centre
// of the box's first pixel), with scale s; nothing when any step, first value or value at
// a corner of the box extended by one pixel right and down (bias included) leaves 64 bits.
// [any thread]
std::optional<std::array<EdgeFunction, 3>> setup_edges(const std::array<FixedPoint, 3>& vertices,
                                                       FixedPoint first_centre, std::int64_t s,
                                                       std::int64_t box_width,
                                                       std::int64_t box_height);

// Snaps one coordinate (c x s truncated toward zero); nothing when not finite or beyond
// 2^52 in magnitude. [any thread]
std::optional<std::int64_t> snap_coordinate(float c, std::int64_t s);

// Half-open covered range [start, end) of one row, as offsets from the box's x0, given the
// three tested values (row value + bias) and the edges' x steps with divisors; nothing when
// no pixel of the row is covered. [any thread]
struct RowSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  constexpr bool operator==(const RowSpan&) const = default;
};
std::optional<RowSpan> row_span(const std::array<std::int64_t, 3>& tested,
                                const std::array<EdgeFunction, 3>& edges, std::int64_t box_width);

// Linear interpolation of an attribute across the box: its value at the first pixel and
// its increments per pixel right and per row down.
template <std::size_t N>
struct AttributeGradient {
  std::array<float, N> start{};
  std::array<float, N> per_pixel{};
  std::array<float, N> per_row{};
};

// From the edges at the box's first pixel (values without bias), the inverse area and the
// three vertex colours (four float lanes each). [any thread]
AttributeGradient<4> colour_gradient(const std::array<EdgeFunction, 3>& edges, float inverse_area,
                                     const std::array<std::array<float, 4>, 3>& colours);

// The same construction for texture coordinates (u, v). [any thread]
AttributeGradient<2> uv_gradient(const std::array<EdgeFunction, 3>& edges, float inverse_area,
                                 const std::array<std::array<float, 2>, 3>& uvs);

}  // namespace raster
