/*
 * Turns a float triangle into integer edge functions over a clipped pixel box, then cuts a row
 * down to the run of pixels inside all three edges. Positions are first snapped to a subpixel
 * grid, so coverage is decided in exact integers and floats serve only the attribute weights.
 * setup_triangle runs snap_coordinate and setup_edges; its edges and inverse area are the inputs
 * of the gradient functions, and row_span works on the same edges. Intermediate products are 128
 * bits wide, and a triangle whose values would leave 64 bits is rejected as a whole.
 */
#include "raster/triangle_setup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/saturate.h"

namespace raster {
namespace {

using i128 = __int128;

// Differences of two coordinates within this bound stay within 2^53, so the products of two
// differences fit easily in 128 bits.
constexpr double kMaxScaled = 4503599627370496.0;  // 2^52

constexpr bool fits_i64(i128 v) {
  return v >= std::numeric_limits<std::int64_t>::min() &&
         v <= std::numeric_limits<std::int64_t>::max();
}

template <std::size_t N>
std::array<float, N> interpolate(i128 e0, i128 e1, float r,
                                 const std::array<std::array<float, N>, 3>& a) {
  const float w0 = static_cast<float>(e0) * r;
  const float w1 = static_cast<float>(e1) * r;
  // The third weight comes from the other two, so the third edge is not needed and the weights add
  // up to one apart from rounding.
  const float w2 = (1.0f - w0) - w1;
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = (w0 * a[0][i] + w1 * a[1][i]) + w2 * a[2][i];
  return out;
}

// Attributes are linear across the triangle, so the steps are found by evaluating at the first
// pixel centre, one pixel to the right and one down, and subtracting. This reads row_value without
// the bias, which belongs to the coverage test alone.
template <std::size_t N>
AttributeGradient<N> gradient(const std::array<EdgeFunction, 3>& edges, float r,
                              const std::array<std::array<float, N>, 3>& a) {
  const i128 e0 = edges[0].row_value;
  const i128 e1 = edges[1].row_value;
  AttributeGradient<N> g;
  g.start = interpolate<N>(e0, e1, r, a);
  const auto right = interpolate<N>(e0 + edges[0].x_step, e1 + edges[1].x_step, r, a);
  const auto down = interpolate<N>(e0 + edges[0].y_step, e1 + edges[1].y_step, r, a);
  for (std::size_t i = 0; i < N; ++i) {
    g.per_pixel[i] = right[i] - g.start[i];
    g.per_row[i] = down[i] - g.start[i];
  }
  return g;
}

}  // namespace

std::optional<std::int64_t> snap_coordinate(float c, std::int64_t s) {
  if (!std::isfinite(c)) return std::nullopt;
  const double scaled = static_cast<double>(c) * static_cast<double>(s);
  if (std::fabs(scaled) > kMaxScaled) return std::nullopt;
  return base::saturating_cast<std::int64_t>(scaled);  // truncation toward zero
}

std::optional<std::array<EdgeFunction, 3>> setup_edges(const std::array<FixedPoint, 3>& v,
                                                       FixedPoint first_centre, std::int64_t s,
                                                       std::int64_t box_width,
                                                       std::int64_t box_height) {
  std::array<EdgeFunction, 3> edges{};
  for (int k = 0; k < 3; ++k) {
    // Edge k joins the two vertices other than k, so its value is zero along that side and equals
    // the doubled area at vertex k. That is why interpolate can pair edge 0 with attribute 0.
    const FixedPoint a = v[(k + 1) % 3];
    const FixedPoint b = v[(k + 2) % 3];
    const i128 dx = static_cast<i128>(b.x) - a.x;
    const i128 dy = static_cast<i128>(b.y) - a.y;
    // One pixel is s subpixel units, so the change per pixel is the edge's slope term times s.
    const i128 x_step = -dy * s;
    const i128 y_step = dx * s;
    const i128 row = dx * (static_cast<i128>(first_centre.y) - a.y) -
                     dy * (static_cast<i128>(first_centre.x) - a.x);
    // Values are integers, so a bias of -1 changes the outcome only for a centre exactly on the
    // edge. A neighbour sharing the side runs it in the opposite direction and gets the other
    // bias, so such a pixel is drawn once, neither twice nor left out.
    const std::int64_t bias = (a.y > b.y || (a.y == b.y && b.x >= a.x)) ? -1 : 0;
    if (!fits_i64(x_step) || !fits_i64(y_step) || !fits_i64(row)) return std::nullopt;
    // Traversal adds steps up to one pixel past the box on each axis; checking the four
    // corners of that extended box bounds every sum in between (the value is linear).
    for (i128 cx : {i128{0}, static_cast<i128>(box_width)}) {
      for (i128 cy : {i128{0}, static_cast<i128>(box_height)}) {
        if (!fits_i64(row + bias + cx * x_step + cy * y_step)) return std::nullopt;
      }
    }
    EdgeFunction& e = edges[k];
    e.x_step = static_cast<std::int64_t>(x_step);
    e.y_step = static_cast<std::int64_t>(y_step);
    e.row_value = static_cast<std::int64_t>(row);
    e.bias = bias;
    // |x_step| fits 64 unsigned bits even for the most negative step.
    const std::uint64_t magnitude =
        x_step < 0 ? static_cast<std::uint64_t>(-x_step) : static_cast<std::uint64_t>(x_step);
    // A horizontal edge gives a magnitude of zero; row_span does not divide when the step is zero.
    e.divisor = FloorDivider(magnitude);
  }
  return edges;
}

std::optional<TriangleSetup> setup_triangle(const std::array<ui::Vec2, 3>& positions,
                                            const PixelClip& clip, SubpixelPrecision precision) {
  const std::int64_t s = subpixel_scale(precision);
  // The scale has to be a power of two, because the shifts below stand in for division by s.
  // Unlike division they round negative values down.
  const int shift = std::countr_zero(static_cast<std::uint64_t>(s));
  std::array<FixedPoint, 3> v{};
  for (int i = 0; i < 3; ++i) {
    const auto x = snap_coordinate(positions[i].x, s);
    const auto y = snap_coordinate(positions[i].y, s);
    if (!x || !y) return std::nullopt;
    v[i] = {*x, *y};
  }

  const i128 area = (static_cast<i128>(v[1].x) - v[0].x) * (static_cast<i128>(v[2].y) - v[0].y) -
                    (static_cast<i128>(v[1].y) - v[0].y) * (static_cast<i128>(v[2].x) - v[0].x);
  // This is twice the signed area. Points (0,0), (4,0), (0,4) give 16 and the reverse order gives
  // -16, so one winding is drawn and the other is dropped along with collapsed triangles.
  if (area <= 0) return std::nullopt;

  const auto [min_x, max_x] = std::minmax({v[0].x, v[1].x, v[2].x});
  const auto [min_y, max_y] = std::minmax({v[0].y, v[1].y, v[2].y});
  auto into = [](std::int64_t value, std::int64_t lo, std::int64_t hi) {
    return std::min(std::max(value, lo), hi);  // hi wins for an inverted clip: box empty
  };
  TriangleSetup t;
  // Half a pixel is taken off or added because coverage is tested at pixel centres. With s = 256,
  // an extent of 384 to 1024 (1.5 to 4.0) gives 1 to 4, so pixels 1, 2 and 3.
  t.x0 = into((min_x - s / 2) >> shift, clip.x0, clip.x1);
  t.x1 = into((max_x + s / 2) >> shift, clip.x0, clip.x1);
  t.y0 = into((min_y - s / 2) >> shift, clip.y0, clip.y1);
  t.y1 = into((max_y + s / 2) >> shift, clip.y0, clip.y1);
  if (t.x1 <= t.x0 || t.y1 <= t.y0) return std::nullopt;

  // The box lies within the snapped extent (at most 2^52 units), so these do not overflow.
  const FixedPoint centre{t.x0 * s + s / 2, t.y0 * s + s / 2};
  auto edges = setup_edges(v, centre, s, t.box_width(), t.box_height());
  if (!edges) return std::nullopt;
  t.edges = *edges;
  // The area is positive here, so there is no division by zero. The three edge values sum to this
  // area at every point, which makes the scaled weights sum to one.
  t.inverse_area = 1.0f / static_cast<float>(area);
  return t;
}

// Expects the edge values at column 0 of the row, and keeps the columns where every value plus
// column times x_step is non-negative. Each edge can only raise start or lower end, so the result
// is one contiguous run, or nothing when the two meet.
std::optional<RowSpan> row_span(const std::array<std::int64_t, 3>& tested,
                                const std::array<EdgeFunction, 3>& edges, std::int64_t box_width) {
  std::int64_t start = 0;
  std::int64_t end = std::max<std::int64_t>(box_width, 0);
  for (int k = 0; k < 3; ++k) {
    const std::int64_t v = tested[k];
    const std::int64_t s = edges[k].x_step;
    if (v < 0) {
      // A value that is negative and does not grow stays negative for the whole row.
      if (s <= 0) return std::nullopt;
      // ceil(-v / s) = floor((-v + s - 1) / s); -v <= 2^63 and s - 1 < 2^63 fit unsigned.
      const std::uint64_t n = static_cast<std::uint64_t>(-(v + 1)) + 1;
      // For v = -5 and s = 2 this is (5 + 2 - 1) / 2 = 3: column 2 still has -1, column 3 has 1.
      // Forming n from v + 1 avoids negating the lowest 64-bit value, which would overflow.
      const std::uint64_t first = edges[k].divisor.divide(n + static_cast<std::uint64_t>(s) - 1);
      if (first >= static_cast<std::uint64_t>(end)) return std::nullopt;
      start = std::max(start, static_cast<std::int64_t>(first));
    } else if (s < 0) {
      // For v = 5 and s = -2 the last inside column is 2, with value 1, so end becomes 3.
      // Comparing before adding one keeps a huge quotient from overflowing.
      const std::uint64_t last = edges[k].divisor.divide(static_cast<std::uint64_t>(v));
      if (last < static_cast<std::uint64_t>(end)) end = static_cast<std::int64_t>(last) + 1;
    }
  }
  if (start < end) return RowSpan{start, end};
  return std::nullopt;
}

AttributeGradient<4> colour_gradient(const std::array<EdgeFunction, 3>& edges, float inverse_area,
                                     const std::array<std::array<float, 4>, 3>& colours) {
  return gradient<4>(edges, inverse_area, colours);
}

AttributeGradient<2> uv_gradient(const std::array<EdgeFunction, 3>& edges, float inverse_area,
                                 const std::array<std::array<float, 2>, 3>& uvs) {
  return gradient<2>(edges, inverse_area, uvs);
}

}  // namespace raster
