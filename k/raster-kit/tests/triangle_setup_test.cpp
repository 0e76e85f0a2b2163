/*
 * Tests triangle setup and the row spans derived from it against hand counts and a slow per-pixel
 * reference. Setup snaps vertices to fixed point, clips the bounding box and yields three edge
 * functions; stepping these down the rows gives one span of covered pixels per row. The helpers
 * turn both methods into pixel sets, so the tests can compare coverage exactly. The last tests
 * feed row spans and colour gradients directly.
 */
#include "raster/triangle_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace raster {
namespace {

using Tri = std::array<ui::Vec2, 3>;
using PixelSet = std::set<std::pair<std::int64_t, std::int64_t>>;

// Large enough not to cut the small triangles written out in the tests.
constexpr PixelClip kWide{-1000, -1000, 1000, 1000};

// The pixels the row spans cover, walking the rows as a kernel does.
PixelSet covered(const TriangleSetup& t) {
  PixelSet out;
  // Worked on as a copy, because the loop advances the row values.
  auto edges = t.edges;
  for (std::int64_t y = t.y0; y < t.y1; ++y) {
    const std::array<std::int64_t, 3> tested{edges[0].tested(), edges[1].tested(),
                                             edges[2].tested()};
    // Spans count from the left side of the box, hence the t.x0 added to each pixel below.
    if (auto span = row_span(tested, edges, t.box_width())) {
      EXPECT_GE(span->start, 0);
      EXPECT_LE(span->end, t.box_width());
      for (std::int64_t x = span->start; x < span->end; ++x) out.insert({t.x0 + x, y});
    }
    // One addition moves an edge to the next row. It must also happen after a row without a span,
    // or all later rows would be tested at the wrong height.
    for (auto& e : edges) e.row_value += e.y_step;
  }
  return out;
}

PixelSet covered(const Tri& tri, PixelClip clip = kWide,
                 SubpixelPrecision p = SubpixelPrecision::fine) {
  auto t = setup_triangle(tri, clip, p);
  // A rejected triangle counts as covering nothing, so it compares equal to an empty reference.
  return t ? covered(*t) : PixelSet{};
}

// Straight per-pixel reference: every edge value at every pixel centre of the clip.
PixelSet reference(const Tri& tri, PixelClip clip, SubpixelPrecision p) {
  const std::int64_t s = subpixel_scale(p);
  std::array<FixedPoint, 3> v{};
  for (int i = 0; i < 3; ++i) {
    // Truncates toward zero as the snapping under test does; any other rounding would move
    // vertices and make the sets differ.
    v[i] = {static_cast<std::int64_t>(std::trunc(double(tri[i].x) * s)),
            static_cast<std::int64_t>(std::trunc(double(tri[i].y) * s))};
  }
  const __int128 area =
      __int128(v[1].x - v[0].x) * (v[2].y - v[0].y) - __int128(v[1].y - v[0].y) * (v[2].x - v[0].x);
  PixelSet out;
  // Twice the signed area, positive when the vertices run clockwise on screen with y down.
  // Reversed and flat triangles cover nothing.
  if (area <= 0) return out;
  for (std::int64_t py = clip.y0; py < clip.y1; ++py) {
    for (std::int64_t px = clip.x0; px < clip.x1; ++px) {
      // Pixel centres in subpixel units: at scale 256, pixel 3 has its centre at 3 x 256 + 128 =
      // 896.
      const std::int64_t cx = px * s + s / 2, cy = py * s + s / 2;
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        // Edge k lies opposite vertex k and runs between the other two.
        const FixedPoint a = v[(k + 1) % 3], b = v[(k + 2) % 3];
        const __int128 e = __int128(b.x - a.x) * (cy - a.y) - __int128(b.y - a.y) * (cx - a.x);
        // The fill rule: a centre exactly on a left edge (going up) or a top edge (going right) is
        // out, one on any other edge is in. Triangles sharing an edge run along it in opposite
        // directions, so just one of them takes such a centre.
        const bool top_left = a.y > b.y || (a.y == b.y && b.x >= a.x);
        inside = inside && (top_left ? e > 0 : e >= 0);
      }
      if (inside) out.insert({px, py});
    }
  }
  return out;
}

TEST(TriangleSetup, CoversTheExpectedPixelCounts) {
  // With half-pixel corners, the centres on the top and left edges drop out and rows of 9, 8, ...
  // 1 pixels remain, 45 in all. With integer corners no centre touches those edges, and rows of 10
  // down to 1 give 55.
  struct Case {
    const char* name;
    Tri tri;
    std::size_t pixels;
  } cases[] = {
      {"half-pixel corners: top and left centres excluded",
       {{{0.5f, 0.5f}, {10.5f, 0.5f}, {0.5f, 10.5f}}},
       45},
      {"integer corners", {{{0, 0}, {10, 0}, {0, 10}}}, 55},
      {"counter-clockwise", {{{10, 0}, {0, 0}, {0, 10}}}, 0},
      {"collinear", {{{0, 0}, {5, 5}, {10, 10}}}, 0},
      {"two equal vertices", {{{0, 0}, {0, 0}, {10, 10}}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(covered(c.tri).size(), c.pixels) << c.name;
}

TEST(TriangleSetup, SplitRectangleCoversEachPixelExactlyOnce) {
  const ui::Vec2 a{2.5f, 3.5f}, b{7.5f, 3.5f}, c{7.5f, 9.5f}, d{2.5f, 9.5f};
  // Tries both diagonals, since the shared edge is where a pixel could be missed or drawn twice.
  for (const auto& [first, second] :
       {std::pair<Tri, Tri>{{a, b, c}, {a, c, d}}, std::pair<Tri, Tri>{{a, b, d}, {b, c, d}}}) {
    const PixelSet one = covered(first), two = covered(second);
    PixelSet both = one;
    both.insert(two.begin(), two.end());
    // Columns 3 to 7 and rows 4 to 9 make 5 x 6 = 30. The sum would exceed 30 if a pixel were
    // drawn twice, and the union would fall short if one were missed.
    EXPECT_EQ(one.size() + two.size(), 30u);
    EXPECT_EQ(both.size(), 30u);
    for (std::int64_t y = 4; y <= 9; ++y)
      for (std::int64_t x = 3; x <= 7; ++x) EXPECT_TRUE(both.count({x, y})) << x << "," << y;
  }
}

TEST(TriangleSetup, SpansAgreeWithPerPixelEdgeTestsOnRandomTriangles) {
  std::mt19937 rng(7);
  // Reaches 6 pixels past the clip on each side, so that many triangles are cut by it. Winding is
  // random too; for a reversed triangle both sets must be empty.
  std::uniform_real_distribution<float> coord(-6.0f, 38.0f);
  const PixelClip clip{0, 0, 32, 32};
  for (auto precision : {SubpixelPrecision::fine, SubpixelPrecision::coarse}) {
    for (int i = 0; i < 400; ++i) {
      Tri tri{{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}}};
      if (i % 4 == 0) tri[1].y = tri[0].y;  // horizontal edges exercise the fill rule
      if (i % 4 == 1) tri[2].x = tri[0].x;  // vertical edges: x step 0
      ASSERT_EQ(covered(tri, clip, precision), reference(tri, clip, precision)) << i;
    }
  }
}

TEST(TriangleSetup, RejectsUnusableCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 1e20 is finite but far beyond the snapping limit.
  for (float bad : {nan, inf, -inf, 1e20f}) {
    EXPECT_FALSE(setup_triangle({{{0, 0}, {10, 0}, {0, bad}}}, kWide, SubpixelPrecision::fine));
  }
  // 2^52 / 4 is the coarse limit; just beyond it is rejected, at it accepted.
  EXPECT_TRUE(snap_coordinate(1125899906842624.0f, 4));
  // The factor has to be this large: floats near 2^50 are 2^27 apart, so adding 1 would round back
  // to the limit itself.
  EXPECT_FALSE(snap_coordinate(1125899906842624.0f * 1.0001f, 4));
}

TEST(TriangleSetup, SnapsByTruncationTowardZero) {
  // -3.7 x 256 is -947.2 and becomes -947, where rounding down would give -948.
  EXPECT_EQ(snap_coordinate(-3.7f, subpixel_scale(SubpixelPrecision::fine)), -947);
  EXPECT_EQ(snap_coordinate(-3.7f, subpixel_scale(SubpixelPrecision::coarse)), -14);
  EXPECT_EQ(snap_coordinate(3.7f, 256), 947);
}

TEST(TriangleSetup, ClipsTheBoxAndRejectsWhenNothingRemains) {
  const Tri tri{{{0, 0}, {10, 0}, {0, 10}}};
  const PixelSet column = covered(tri, {4, -100, 5, 100});
  // The sixth centre, (4.5, 5.5), lies exactly on the slanted edge and counts as inside.
  EXPECT_EQ(column.size(), 6u);  // column 4: centres 0.5 .. 5.5 lie inside
  for (const auto& [x, y] : column) EXPECT_EQ(x, 4);
  EXPECT_FALSE(setup_triangle(tri, {20, 20, 30, 30}, SubpixelPrecision::fine));
  EXPECT_FALSE(setup_triangle(tri, {5, 5, 5, 9}, SubpixelPrecision::fine));
  EXPECT_FALSE(setup_triangle(tri, {8, 0, 2, 10}, SubpixelPrecision::fine));  // inverted
}

TEST(TriangleSetup, RejectsEdgeValuesBeyondSixtyFourBits) {
  // Fine coordinates near 2^44 pixels snap within 2^52 but their products overflow.
  const float far = 1.5e13f;
  // The huge clip keeps the box from being empty, so the rejection has to come from the products:
  // sides of about 7.7e15 units multiply to about 5.9e31, far above the 64-bit limit of 9.2e18.
  EXPECT_FALSE(setup_triangle({{{-far, -far}, {far, -far}, {-far, far}}},
                              {INT64_MIN / 2, INT64_MIN / 2, INT64_MAX / 2, INT64_MAX / 2},
                              SubpixelPrecision::fine));
}

TEST(RowSpan, HandlesFlatEdgesAndEmptyRows) {
  // Edge 0 is flat along the row, edge 1 rises by 256 per pixel and so limits the start, edge 2
  // falls by 256 and limits the end. A pixel is covered while all three values are at least zero.
  std::array<EdgeFunction, 3> edges{};
  edges[0].x_step = 0;
  edges[1].x_step = 256;
  edges[1].divisor = FloorDivider(256);
  edges[2].x_step = -256;
  edges[2].divisor = FloorDivider(256);
  struct Case {
    std::array<std::int64_t, 3> tested;
    std::optional<RowSpan> span;
  } cases[] = {
      {{-1, 0, 10 * 256}, std::nullopt},          // flat edge below zero: no pixel
      {{0, 0, 10 * 256}, RowSpan{0, 11}},         // flat edge at zero limits nothing
      {{5, -300, 10 * 256}, RowSpan{2, 11}},      // ceil(300 / 256) = 2
      {{5, -256, 3 * 256 - 1}, RowSpan{1, 3}},    // floor(767 / 256) = 2 is the last
      {{5, 0, 100 * 256}, RowSpan{0, 16}},        // box width bounds the end
      {{5, -20 * 256, 100 * 256}, std::nullopt},  // starts beyond the box
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_span(c.tested, edges, 16), c.span) << c.tested[0] << " " << c.tested[1];
  }
  EXPECT_EQ(row_span({0, 0, 0}, edges, 0), std::nullopt);
}

TEST(ColourGradient, InterpolatesVertexColoursLinearly) {
  const Tri tri{{{0, 0}, {16, 0}, {0, 16}}};
  const auto t = setup_triangle(tri, kWide, SubpixelPrecision::fine);
  ASSERT_TRUE(t);
  const std::array<std::array<float, 4>, 3> colours{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
  const auto g = colour_gradient(t->edges, t->inverse_area, colours);
  // Barycentric reference at a pixel centre (x + 0.5, y + 0.5) of this right triangle:
  // weight of v1 = x / 16, of v2 = y / 16, of v0 = the rest.
  auto at = [&](int x, int y, int lane) {
    // The start value belongs to the centre of the box's top-left pixel, so offsets are counted
    // from there.
    return g.start[lane] + g.per_pixel[lane] * static_cast<float>(x - t->x0) +
           g.per_row[lane] * static_cast<float>(y - t->y0);
  };
  for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{10, 4}}) {
    // For pixel (5, 3) the weights are 5.5 / 16 = 0.34375, 3.5 / 16 = 0.21875 and the remaining
    // 0.4375.
    const float w1 = (x + 0.5f) / 16, w2 = (y + 0.5f) / 16, w0 = 1 - w1 - w2;
    EXPECT_NEAR(at(x, y, 0), w0, 1e-5f);
    EXPECT_NEAR(at(x, y, 1), w1, 1e-5f);
    EXPECT_NEAR(at(x, y, 2), w2, 1e-5f);
    // Alpha is 1 at each vertex, so it must stay 1 everywhere.
    EXPECT_NEAR(at(x, y, 3), 1.0f, 1e-5f);
  }
  const auto uv = uv_gradient(t->edges, t->inverse_area, {{{0, 0}, {1, 0}, {0, 1}}});
  // u goes from 0 to 1 over 16 pixels to the right, v does the same downwards.
  EXPECT_NEAR(uv.per_pixel[0], 1.0f / 16, 1e-6f);
  EXPECT_NEAR(uv.per_row[1], 1.0f / 16, 1e-6f);
  EXPECT_NEAR(uv.per_pixel[1], 0.0f, 1e-6f);
}

}  // namespace
}  // namespace raster
