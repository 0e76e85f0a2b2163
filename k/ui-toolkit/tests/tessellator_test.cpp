/*
 * Turns shapes into triangle meshes and judges them by geometry: distances of vertices from the
 * ideal outline, summed triangle areas, and colours sampled with a small software rasteriser. Many
 * expected numbers follow from the one-pixel feather, which puts coloured vertices half a pixel
 * inside a fill's edge and transparent ones half a pixel outside. Dashed lines are checked first
 * as lists of open paths and then through the same tessellation. The last test folds whole meshes
 * into digests, where the order of shapes, vertices and indices counts as much as their values.
 */
#include "ui/tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

namespace ui {
namespace {

// Signed distance from p to a rounded rectangle (negative inside).
float rounded_rect_sdf(Vec2 p, Rect r, CornerRadius cr) {
  const Vec2 c = r.center();
  const Vec2 half = r.size() * 0.5f;
  const float dx0 = p.x - c.x, dy0 = p.y - c.y;
  // Radius of the quadrant p lies in.
  float rad = dx0 < 0 ? (dy0 < 0 ? cr.nw : cr.sw) : (dy0 < 0 ? cr.ne : cr.se);
  // Offsets from the centre of the corner's circle; where either is negative, the nearest outline
  // is a straight edge. For a rectangle from 0 to 40 with radius 6, the point (40, 20) gives qx =
  // 6 and qy = -14, hence 6 + 0 - 6 = 0, on the outline. The point (40, 40) gives 6 and 6, hence
  // 8.49 - 6 = 2.49 outside.
  const float qx = std::abs(dx0) - half.x + rad, qy = std::abs(dy0) - half.y + rad;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - rad;
}

Mesh tess(const Shape& s, float ppp = 1.0f, TessellationOptions o = {}) {
  // A fresh mesh per call, so indices count from 0. By default one point is one pixel and the
  // feather is on.
  Mesh m;
  tessellate_shape(s, ppp, o, m);
  return m;
}

// Adds absolute triangle areas, so winding doesn't matter and an overlap enlarges the sum instead
// of cancelling out.
float mesh_area(const Mesh& m) {
  float a = 0.0f;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec2 p0 = m.vertices[m.indices[i]].pos, p1 = m.vertices[m.indices[i + 1]].pos,
               p2 = m.vertices[m.indices[i + 2]].pos;
    a += std::abs((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x)) * 0.5f;
  }
  return a;
}

// A failing ASSERT leaves this helper only; the calling test carries on.
void expect_indices_in_range(const Mesh& m) {
  ASSERT_EQ(m.indices.size() % 3, 0u);
  for (auto i : m.indices) ASSERT_LT(i, m.vertices.size());
}

TEST(Tessellator, RoundedRectOutlineFollowsCornersWithTransparentFeather) {
  const Rect r{{10, 20}, {110, 60}};
  const CornerRadius cr{12, 12, 0, 0};
  const Color32 fill = Color32::from_rgba_unmultiplied(200, 100, 50, 128);
  for (float ppp : {1.0f, 2.0f}) {
    SCOPED_TRACE(ppp);
    const Mesh m = tess(RectShape{r, cr, fill, {}, StrokeKind::inside}, ppp);
    expect_indices_in_range(m);
    const float feather = 1.0f / ppp;  // one physical pixel, in points
    std::size_t outer = 0, inner = 0;
    for (const Vertex& v : m.vertices) {
      const float d = rounded_rect_sdf(v.pos, r, cr);
      // Alpha alone tells the two rings apart, which works because the fill's own alpha is 128 and
      // never 0.
      if (v.color.a == 0) {
        ++outer;
        EXPECT_TRUE(v.color.is_transparent());
        EXPECT_NEAR(d, feather * 0.5f, 0.05f * feather + 0.02f);
      } else {
        ++inner;
        EXPECT_EQ(v.color, fill);
        EXPECT_NEAR(d, -feather * 0.5f, 0.05f * feather + 0.02f);
      }
      EXPECT_LE(std::abs(d), 0.5f * feather + 0.05f);  // within half a pixel of the outline
    }
    // Every inner vertex has an outer partner across the feather.
    EXPECT_EQ(outer, inner);
    // Rounded top corners have many vertices, sharp bottom corners few.
    std::size_t near_top_left = 0;
    for (const Vertex& v : m.vertices)
      if (v.pos.x < r.min.x + 12 && v.pos.y < r.min.y + 12) ++near_top_left;
    EXPECT_GT(near_top_left, 8u);
    // The mesh reaches half a pixel beyond the outline: area + perimeter x feather / 2.
    const float pi = 3.14159265f;
    // Each rounded corner loses its 12 x 12 square but keeps a quarter disc of 36 pi, so two
    // corners take off 61.8 and leave 3938.2. The perimeter loses 24 of straight edge per corner
    // and gains a quarter arc of 6 pi, which gives 269.7. At one pixel per point the mesh should
    // therefore measure about 4073.
    const float area = r.width() * r.height() - 2.0f * (144.0f - pi * 36.0f);
    const float perimeter = 2.0f * (r.width() + r.height()) - 4.0f * 12.0f + pi * 12.0f;
    EXPECT_NEAR(mesh_area(m), area + perimeter * feather * 0.5f, 2.0f);
  }
}

// Alpha at a pixel centre: the mesh's triangles blended "over" with their interpolated
// premultiplied colours (a straightforward reference rasteriser).
float alpha_at(const Mesh& m, Vec2 p) {
  float a = 0.0f;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vertex& v0 = m.vertices[m.indices[i]];
    const Vertex& v1 = m.vertices[m.indices[i + 1]];
    const Vertex& v2 = m.vertices[m.indices[i + 2]];
    // Twice the signed area of the triangle. Its sign cancels in the divisions below, so triangles
    // of either winding are sampled alike.
    const float d = (v1.pos.x - v0.pos.x) * (v2.pos.y - v0.pos.y) -
                    (v2.pos.x - v0.pos.x) * (v1.pos.y - v0.pos.y);
    if (std::abs(d) < 1e-9f) continue;
    const float w1 =
        ((p.x - v0.pos.x) * (v2.pos.y - v0.pos.y) - (v2.pos.x - v0.pos.x) * (p.y - v0.pos.y)) / d;
    const float w2 =
        ((v1.pos.x - v0.pos.x) * (p.y - v0.pos.y) - (p.x - v0.pos.x) * (v1.pos.y - v0.pos.y)) / d;
    const float w0 = 1.0f - w1 - w2;
    // A point exactly on an edge has a weight of 0 and counts as inside, so two triangles sharing
    // that edge both blend there: alpha 0.5 would come out as 0.75. Callers therefore pick points
    // off the edges.
    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
    const float src = (w0 * v0.color.a + w1 * v1.color.a + w2 * v2.color.a) / 255.0f;
    a = src + a * (1.0f - src);
  }
  return a;
}

TEST(Tessellator, FeatheredEdgeGivesPixelCoverage) {
  // A box filter over each pixel: coverage of a straight edge at a pixel centre is
  // 0.5 + its distance inside, limited to [0, 1].
  const Rect r{{10.3f, 10.3f}, {20.7f, 15.2f}};
  const Mesh m = tess(RectShape{r, {}, Color32::white(), {}, StrokeKind::inside});
  // For the left edge at 10.3 the pixel centred on 10.5 gets 0.2 + 0.5 = 0.7, the part of it from
  // 10.3 to 11. The pixel centred on 9.5 gets -0.3, clamped to 0.
  auto cover = [](float lo, float hi, float c) {
    return std::clamp(std::min(c - lo, hi - c) + 0.5f, 0.0f, 1.0f);
  };
  // Goes a pixel or more beyond the rectangle on all sides, so coverage spilling outside is caught
  // too.
  for (int y = 8; y < 18; ++y)
    for (int x = 8; x < 23; ++x) {
      // Off the exact centre so no sample lies on a shared triangle edge (the reference
      // has no tie-breaking rule).
      const Vec2 c{x + 0.5f + 1e-4f, y + 0.5f + 2e-4f};
      const float cx = cover(r.min.x, r.max.x, c.x), cy = cover(r.min.y, r.max.y, c.y);
      // Corner pixels fade by the distance to a rounded outline rather than by the
      // product of two ramps, a known limit of a one-pixel feather (about 0.15 too bright).
      const bool corner = cx > 0.0f && cx < 1.0f && cy > 0.0f && cy < 1.0f;
      // Pixel (20, 15) is such a corner: 0.7 across times 0.2 down makes 0.14, where the wider
      // tolerance applies.
      EXPECT_NEAR(alpha_at(m, c), cx * cy, corner ? 0.2f : 0.02f) << x << "," << y;
    }
}

TEST(Tessellator, RadiusLargerThanRectIsClamped) {
  const Rect r{{0, 0}, {20, 10}};
  const Mesh m =
      tess(RectShape{r, CornerRadius::same(500), Color32::white(), {}, StrokeKind::inside});
  ASSERT_FALSE(m.vertices.empty());
  for (const Vertex& v : m.vertices) {
    // The limits on all four sides are the half pixel of feather plus 0.01 for rounding; a radius
    // of 500 taken literally would not fit a 20 x 10 box.
    EXPECT_GE(v.pos.x, -0.51f);
    EXPECT_LE(v.pos.x, 20.51f);
    EXPECT_GE(v.pos.y, -0.51f);
    EXPECT_LE(v.pos.y, 10.51f);
    EXPECT_TRUE(v.pos.is_finite());
  }
}

TEST(Tessellator, StrokeKindsPlaceTheStrokeInsideOnOrOutsideTheOutline) {
  const Rect r{{0, 0}, {40, 40}};
  struct Case {
    StrokeKind kind;
    float inner_edge;  // signed distance of the stroke's inner coloured edge
    float outer_edge;
  };
  const float w = 4.0f;
  // The coloured edges lie half a pixel inside the stroke's true edges. With a width of 4, inside
  // covers -4 to 0 and is coloured from -3.5 to -0.5, middle runs from -1.5 to 1.5, and outside
  // from 0.5 to 3.5.
  const Case cases[] = {{StrokeKind::inside, -w + 0.5f, -0.5f},
                        {StrokeKind::middle, -w / 2 + 0.5f, w / 2 - 0.5f},
                        {StrokeKind::outside, 0.5f, w - 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The fill is transparent, so any vertex with alpha belongs to the stroke.
    const Mesh m = tess(RectShape{r, CornerRadius::same(6), Color32::transparent(),
                                  Stroke{w, Color32::white()}, c.kind});
    // Starting values far out of range make a mesh without coloured vertices fail the checks
    // below.
    float lo = 1e9f, hi = -1e9f;
    for (const Vertex& v : m.vertices) {
      if (v.color.a == 0) continue;
      // Measured from the original outline. The radius of 6 is larger than the deepest inset of
      // 3.5, so the offset corners remain arcs about the same centre and keep one distance all the
      // way round.
      const float d = rounded_rect_sdf(v.pos, r, CornerRadius::same(6));
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    EXPECT_NEAR(lo, c.inner_edge, 0.05f);
    EXPECT_NEAR(hi, c.outer_edge, 0.05f);
  }
}

TEST(Tessellator, HairlineStrokeFadesToItsCoverage) {
  const Mesh m = tess(LineSegmentShape{{0, 0}, {10, 0}, Stroke{0.25f, Color32::white()}});
  ASSERT_FALSE(m.vertices.empty());
  std::uint8_t max_alpha = 0;
  for (const Vertex& v : m.vertices) max_alpha = std::max(max_alpha, v.color.a);
  // A line thinner than a pixel gives up alpha in place of width: 0.25 x 255 = 63.75, rounded to
  // 64.
  EXPECT_EQ(max_alpha, 64);
}

TEST(Tessellator, OpenStrokeEndsFadeOverOnePixel) {
  const Mesh m = tess(LineSegmentShape{{0, 5}, {10, 5}, Stroke{2.0f, Color32::white()}});
  expect_indices_in_range(m);
  float min_x = 1e9f, max_x = -1e9f, min_opaque_x = 1e9f, max_opaque_x = -1e9f;
  for (const Vertex& v : m.vertices) {
    min_x = std::min(min_x, v.pos.x);
    max_x = std::max(max_x, v.pos.x);
    if (v.color.a > 0) {
      min_opaque_x = std::min(min_opaque_x, v.pos.x);
      max_opaque_x = std::max(max_opaque_x, v.pos.x);
    }
  }
  // Full colour stops exactly at the line's ends; the fade is added beyond them and reaches one
  // pixel further, to -1 and 11.
  EXPECT_FLOAT_EQ(min_opaque_x, 0.0f);
  EXPECT_FLOAT_EQ(max_opaque_x, 10.0f);
  EXPECT_FLOAT_EQ(min_x, -1.0f);
  EXPECT_FLOAT_EQ(max_x, 11.0f);
}

TEST(Tessellator, ConcavePathFillCoversItsArea) {
  // An L shape: area 3 * 100 of a 20 x 20 square made of three 10 x 10 cells.
  PathShape p;
  p.points = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  p.closed = true;
  p.fill = Color32::white();
  TessellationOptions no_aa;
  // Without the feather the mesh is the bare polygon, so its area can be compared almost exactly.
  no_aa.feathering = false;
  const Mesh hard = tess(p, 1.0f, no_aa);
  expect_indices_in_range(hard);
  EXPECT_NEAR(mesh_area(hard), 300.0f, 1e-3f);
  // The same path wound the other way round.
  std::reverse(p.points.begin(), p.points.end());
  // Reversing the points flips the sign of the polygon's area, and the fill must not depend on it.
  EXPECT_NEAR(mesh_area(tess(p, 1.0f, no_aa)), 300.0f, 1e-3f);
  const Mesh soft = tess(p);
  expect_indices_in_range(soft);
  for (const Vertex& v : soft.vertices) EXPECT_TRUE(v.color.a > 0 || v.color.is_transparent());
}

TEST(Tessellator, LargeConcavePolygonTriangulatesExactly) {
  // A star of 2,000 points (alternating radii 100 and 60) with extra collinear points on
  // one edge; its area by the shoelace formula.
  PathShape star;
  star.closed = true;
  star.fill = Color32::white();
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * i / n, r = i % 2 ? 60.0f : 100.0f;
    star.points.push_back({r * std::cos(a), r * std::sin(a)});
    // The four extra points go in right after point 0, which keeps the outline in order. They lie
    // at fifths of the edge to point 1, so triangles cut from them alone have no area.
    if (i == 0)
      for (int k = 1; k < 5; ++k) {
        const float a2 = 6.2831853f / n;
        // Where point 1 will fall; it has to be computed here because the loop adds it in the next
        // round.
        const Vec2 q{60.0f * std::cos(a2), 60.0f * std::sin(a2)};
        star.points.push_back(star.points[0] + (q - star.points[0]) * (k / 5.0f));
      }
  }
  float area = 0.0f;
  for (std::size_t i = 0; i < star.points.size(); ++i) {
    // The modulo pairs the last point with the first, which closes the outline.
    const Vec2 a = star.points[i], b = star.points[(i + 1) % star.points.size()];
    area += (a.x * b.y - b.x * a.y) * 0.5f;
  }
  TessellationOptions no_aa;
  no_aa.feathering = false;
  const Mesh m = tess(star, 1.0f, no_aa);
  expect_indices_in_range(m);
  // The star is 2,000 wedges of 0.5 x 100 x 60 x sin(2 pi / 2000) = 9.42 each, about 18,850 in
  // all. The tolerance is thus about 1.9, less than a single wedge, so losing one would show.
  EXPECT_NEAR(mesh_area(m), std::abs(area), std::abs(area) * 1e-4f);
}

TEST(Tessellator, ShadowBlurLargerThanBoxIsClamped) {
  const Rect box{{0, 0}, {10, 10}};
  const Mesh m =
      tess(ShadowShape{box, CornerRadius::same(2), Shadow{{0, 0}, 100.0f, 0.0f, Color32::black()}});
  ASSERT_FALSE(m.vertices.empty());
  for (const Vertex& v : m.vertices) {
    EXPECT_TRUE(v.pos.is_finite());
    // Coloured vertices must stay within the box itself. The transparent edge may go 5 points
    // beyond it, half the box's side, although the blur asked for is 100.
    const Rect limit = v.color.a > 0 ? box.expand(0.01f) : box.expand(5.01f);
    EXPECT_TRUE(limit.contains(v.pos));
  }
  // A negative spread larger than the box collapses it rather than turning it inside out.
  const Mesh gone = tess(ShadowShape{box, {}, Shadow{{0, 0}, 0.0f, -50.0f, Color32::black()}});
  // A mesh without vertices passes as well.
  for (const Vertex& v : gone.vertices) EXPECT_TRUE(box.contains(v.pos));
}

TEST(Tessellator, NonFiniteShapesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The bad value sits in a different place each time: a corner, a radius, a centre, an end point,
  // one point among finite ones, a blur.
  const Shape shapes[] = {
      RectShape{{{0, 0}, {nan, 10}}, {}, Color32::white(), {}, StrokeKind::inside},
      RectShape{
          {{0, 0}, {10, 10}}, CornerRadius::same(inf), Color32::white(), {}, StrokeKind::inside},
      CircleShape{{nan, 0}, 5, Color32::white(), {}},
      CircleShape{{0, 0}, inf, Color32::white(), {}},
      LineSegmentShape{{0, 0}, {inf, 0}, Stroke{1, Color32::white()}},
      PathShape{{{0, 0}, {10, 0}, {nan, 10}}, true, Color32::white(), {}},
      ShadowShape{{{0, 0}, {10, 10}}, {}, Shadow{{0, 0}, nan, 0, Color32::black()}},
  };
  // Looks at the vertices, so vertices left behind without any indices would count as a failure.
  for (const Shape& s : shapes) EXPECT_TRUE(tess(s).vertices.empty());
}

TEST(Tessellator, ShapesShareMeshesByClipAndTextureAndAreCulled) {
  const Rect clip_a{{0, 0}, {100, 100}}, clip_b{{0, 0}, {50, 50}};
  auto mesh_shape = std::make_shared<Mesh>();
  // A texture other than the shapes' default one, so this mesh can't join the rectangle before it
  // although both use clip_b.
  mesh_shape->texture_id = {TextureKind::user, 9};
  mesh_shape->vertices = {{{0, 0}, {0, 0}, Color32::white()},
                          {{10, 0}, {1, 0}, Color32::white()},
                          {{0, 10}, {0, 1}, Color32::white()}};
  mesh_shape->indices = {0, 1, 2, 0, 1, 7};  // the second triangle is out of range
  const std::vector<ClippedShape> shapes = {
      {clip_a, RectShape{{{1, 1}, {9, 9}}, {}, Color32::white(), {}, StrokeKind::inside}, 1.0f},
      {clip_a, CircleShape{{20, 20}, 5, Color32::white(), {}}, 0.5f},
      {clip_a, RectShape{{{200, 200}, {210, 210}}, {}, Color32::white(), {}, StrokeKind::inside},
       1.0f},
      {clip_b, RectShape{{{1, 1}, {9, 9}}, {}, Color32::white(), {}, StrokeKind::inside}, 1.0f},
      {clip_b, MeshShape{mesh_shape}, 1.0f},
  };
  const auto prims = tessellate_shapes(shapes, 1.0f);
  // The rectangle and circle in clip_a share one mesh, clip_b needs two because of the texture,
  // and the rectangle at 200 lies outside clip_a and adds nothing.
  ASSERT_EQ(prims.size(), 3u);
  EXPECT_EQ(prims[0].clip_rect, clip_a);
  EXPECT_EQ(prims[1].clip_rect, clip_b);
  const Mesh& last = std::get<Mesh>(prims[2].primitive);
  EXPECT_EQ(last.texture_id, (TextureId{TextureKind::user, 9}));
  // The triangle that names vertex 7 of 3 is dropped and its valid neighbour is kept.
  EXPECT_EQ(last.indices.size(), 3u);
  // The half-opaque circle's vertices are faded, premultiplied (all channels halved).
  const Mesh& first = std::get<Mesh>(prims[0].primitive);
  // White at half opacity is 127.5 per channel, rounded to 128. Red has to drop along with alpha;
  // left at 255 it would be brighter than a premultiplied colour of that alpha can be.
  bool saw_half = false;
  for (const Vertex& v : first.vertices)
    if (v.color.a == 128) {
      saw_half = true;
      EXPECT_EQ(v.color.r, 128);
    }
  EXPECT_TRUE(saw_half);
  for (const auto& p : prims) expect_indices_in_range(std::get<Mesh>(p.primitive));
}

// ---- dashes, colour along a line, caps and joins ----

std::vector<const PathShape*> paths_of(const std::vector<Shape>& shapes) {
  // The pointers lead into the caller's vector, so callers keep the shapes in a named variable for
  // as long as they use the paths. std::get throws if a shape is not a path.
  std::vector<const PathShape*> out;
  for (const Shape& s : shapes) out.push_back(&std::get<PathShape>(s));
  return out;
}

// Leaves out the closing edge, which suits the open dashes measured here; fewer than two points
// give 0.
float path_length(const PathShape& p) {
  float l = 0.0f;
  for (std::size_t i = 1; i < p.points.size(); ++i) l += (p.points[i] - p.points[i - 1]).length();
  return l;
}

TEST(Dashes, DashesAndGapsFollowThePatternFromItsPhase) {
  const std::vector<Vec2> line{{0, 0}, {100, 0}};
  const Stroke s{1.0f, Color32::white()};
  struct Case {
    float dash, gap, phase;
    std::vector<float> starts;  // x of each dash's start
    float first_length;
  };
  // The phase says how far into the pattern the line begins. With 10 on, 5 off and phase 3, the
  // first dash has 7 left, and the next starts at 7 + 5 = 12. With phase -2 the line begins in a
  // gap, and the dashes start at 2, 17 and so on.
  const Case cases[] = {
      {10, 5, 0, {0, 15, 30, 45, 60, 75, 90}, 10},
      {10, 5, 3, {0, 12, 27, 42, 57, 72, 87}, 7},
      {10, 5, 15, {0, 15, 30, 45, 60, 75, 90}, 10},  // one whole period
      {10, 5, -2, {2, 17, 32, 47, 62, 77, 92}, 10},  // starts 2 points into a gap
      {30, 40, 0, {0, 70}, 30},
  };
  for (const Case& c : cases) {
    const auto shapes = dashed_line(line, s, c.dash, c.gap, c.phase);
    const auto dashes = paths_of(shapes);
    ASSERT_EQ(dashes.size(), c.starts.size()) << "phase " << c.phase;
    for (std::size_t i = 0; i < dashes.size(); ++i) {
      EXPECT_NEAR(dashes[i]->points.front().x, c.starts[i], 1e-3f);
      EXPECT_FALSE(dashes[i]->closed);
      EXPECT_EQ(dashes[i]->stroke, s);
      // Past the first dash only the line's end can shorten one: the dash starting at 92 has 8
      // points left instead of 10.
      const float expected = i == 0 ? c.first_length : std::min(c.dash, 100.0f - c.starts[i]);
      EXPECT_NEAR(path_length(*dashes[i]), expected, 1e-3f) << "dash " << i;
    }
  }
}

TEST(Dashes, DashesTurnWithTheLineAndBadPatternsDrawSolidOrNothing) {
  const std::vector<Vec2> corner{{0, 0}, {10, 0}, {10, 10}};
  const auto across_shapes = dashed_line(corner, Stroke{1, Color32::white()}, 15, 2);
  const auto across = paths_of(across_shapes);
  ASSERT_EQ(across.size(), 2u);
  // The dash of 15 uses the 10 points of the first leg and 5 of the second and keeps the corner as
  // a point of its own, so it bends there. The gap of 2 then puts the next start at y = 7.
  EXPECT_EQ(across[0]->points, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 5}}));
  EXPECT_NEAR(across[1]->points.front().y, 7.0f, 1e-4f);
  // A dash or gap of 0 or less: the line solid, in one piece.
  for (auto [dash, gap] : {std::pair{0.0f, 5.0f}, {-1.0f, 5.0f}, {5.0f, 0.0f}, {5.0f, -3.0f}}) {
    const auto solid_shapes = dashed_line(corner, Stroke{1, Color32::white()}, dash, gap);
    const auto solid = paths_of(solid_shapes);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0]->points, corner);
  }
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Unlike a pattern of 0 or less, one that isn't finite yields no shapes at all, and so does a
  // bad phase or point.
  EXPECT_TRUE(dashed_line(corner, Stroke{1, Color32::white()}, kNan, 5).empty());
  EXPECT_TRUE(dashed_line(corner, Stroke{1, Color32::white()}, 5, kInf).empty());
  EXPECT_TRUE(dashed_line(corner, Stroke{1, Color32::white()}, 5, 5, kNan).empty());
  EXPECT_TRUE(
      dashed_line(std::vector<Vec2>{{0, 0}, {kNan, 1}}, Stroke{1, Color32::white()}, 5, 5).empty());
  EXPECT_TRUE(dashed_line(std::vector<Vec2>{{0, 0}}, Stroke{1, Color32::white()}, 5, 5).empty());
  // Dashes tessellate like any stroke.
  for (const Shape& d : dashed_line(corner, Stroke{2, Color32::white()}, 3, 1))
    EXPECT_FALSE(tess(d).indices.empty());
}

// The colour at p: the mesh's triangles blended "over" with interpolated premultiplied
// colours (the reference rasteriser of alpha_at, for all four channels).
std::array<float, 4> color_at(const Mesh& m, Vec2 p) {
  // Channels stay on the 0 to 255 scale; only the blending step divides alpha by 255.
  std::array<float, 4> out{};
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vertex* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]],
                          &m.vertices[m.indices[i + 2]]};
    const float d = (v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                    (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y);
    if (std::abs(d) < 1e-9f) continue;
    const float w1 = ((p.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                      (v[2]->pos.x - v[0]->pos.x) * (p.y - v[0]->pos.y)) /
                     d;
    const float w2 = ((v[1]->pos.x - v[0]->pos.x) * (p.y - v[0]->pos.y) -
                      (p.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y)) /
                     d;
    const float w[3] = {1.0f - w1 - w2, w1, w2};
    if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
    auto channel = [&](auto get) {
      return w[0] * get(v[0]->color) + w[1] * get(v[1]->color) + w[2] * get(v[2]->color);
    };
    const std::array<float, 4> src{channel([](Color32 c) { return float(c.r); }),
                                   channel([](Color32 c) { return float(c.g); }),
                                   channel([](Color32 c) { return float(c.b); }),
                                   channel([](Color32 c) { return float(c.a); })};
    // All four channels are scaled by the source's alpha alone, which is right because the colours
    // are premultiplied.
    for (int k = 0; k < 4; ++k) out[k] = src[k] + out[k] * (1.0f - src[3] / 255.0f);
  }
  return out;
}

TEST(Tessellator, PolylineColourRunsFromPointToPoint) {
  const Color32 red = Color32::from_rgb(255, 0, 0), blue = Color32::from_rgb(0, 0, 255);
  PathShape line;
  line.points = {{0, 10}, {100, 10}};
  line.colors = {red, blue};
  line.stroke = Stroke{4.0f, Color32::white()};  // its colour is not used
  const Mesh m = tess(line);
  expect_indices_in_range(m);
  // A quarter of the way along, for instance, red is 191.25 and blue 63.75.
  for (float t : {0.5f, 0.25f, 0.9f}) {
    const auto c = color_at(m, {100.0f * t, 10.0f});
    EXPECT_NEAR(c[0], 255.0f * (1.0f - t), 1.0f) << t;
    EXPECT_NEAR(c[1], 0.0f, 1.0f);
    EXPECT_NEAR(c[2], 255.0f * t, 1.0f) << t;
    EXPECT_NEAR(c[3], 255.0f, 1.0f);
  }
  // Colours follow their points when close points are dropped; a wrong count is unused.
  line.points = {{0, 10}, {0, 10}, {100, 10}};
  line.colors = {red, red, blue};
  // The first two points coincide. If one were dropped without its colour, the remaining segment
  // would run from red to red, and blue here would be 0 instead of 127.5.
  EXPECT_NEAR(color_at(tess(line), {50, 10})[2], 127.5f, 1.0f);
  line.colors = {red, blue};
  // Three points with two colours. Green tells the outcomes apart: red and blue have none of it,
  // white has 255.
  EXPECT_EQ(color_at(tess(line), {50, 10})[1], 255.0f);  // the stroke's white
}

// How far past the end at (10, 5) a 4-point line's coverage still reaches, along the
// line and diagonally.
TEST(Tessellator, RoundCapsReachHalfTheWidthPastEachEnd) {
  struct Case {
    LineCap cap;
    float at_half_width;  // coverage 2 points past the end
    float diagonal;       // coverage 1.4 points from the end, off the line's axis
  };
  for (const Case& c : {Case{LineCap::butt, 0.0f, 0.0f}, Case{LineCap::round, 0.5f, 1.0f}}) {
    // A segment and a path of two points must give the same ends, so both go through the same
    // checks.
    for (const Shape& s :
         {Shape{LineSegmentShape{{0, 5}, {10, 5}, Stroke{4, Color32::white()}, c.cap}},
          Shape{PathShape{{{0, 5}, {10, 5}}, false, {}, Stroke{4, Color32::white()}, {}, c.cap}}}) {
      const Mesh m = tess(s);
      expect_indices_in_range(m);
      // Sample points lie off the triangles' shared edges (the reference counts those twice).
      EXPECT_NEAR(alpha_at(m, {12.0f, 5.013f}), c.at_half_width, 0.02f);
      EXPECT_NEAR(alpha_at(m, {-2.0f, 5.013f}), c.at_half_width, 0.02f);
      // This point is sqrt(1.2² + 0.7²) = 1.39 from the end. It lies more than half a pixel inside
      // the round cap's radius of 2, so it is fully covered, while a butt end has already faded
      // out at x = 11.
      EXPECT_NEAR(alpha_at(m, {11.2f, 5.7f}), c.diagonal, 0.02f);
      EXPECT_NEAR(alpha_at(m, {11.0f, 5.013f}), c.cap == LineCap::round ? 1.0f : 0.0f, 0.02f);
      float max_x = -1e9f;
      for (const Vertex& v : m.vertices) max_x = std::max(max_x, v.pos.x);
      // The round cap reaches 10 + 2 and half a pixel of feather; the butt end reaches 10 plus its
      // one-pixel fade.
      EXPECT_FLOAT_EQ(max_x, c.cap == LineCap::round ? 12.5f : 11.0f);
    }
  }
}

TEST(Tessellator, RoundJoinsArcAroundTheCornerWithoutOverlap) {
  // Half alpha makes overlaps visible: a spot painted twice would read about 0.75 instead of 0.50.
  const Color32 half = Color32::from_rgba_unmultiplied(255, 255, 255, 128);
  for (bool closed : {false, true}) {
    PathShape p;
    p.points = {{0, 0}, {20, 0}, {20, 20}};
    p.closed = closed;
    p.stroke = Stroke{6.0f, half};
    p.join = LineJoin::round;
    const Mesh round = tess(p);
    p.join = LineJoin::miter;
    const Mesh miter = tess(p);
    expect_indices_in_range(round);
    // The miter fills the outer corner, the arc leaves it (the point lies 3.36 points
    // from the corner, in the arc's fading edge). Sample points lie off the triangles'
    // shared edges, which the reference counts twice.
    EXPECT_NEAR(alpha_at(miter, {22.3f, -2.45f}), 128.0f / 255.0f, 0.01f);
    // The arc's radius is 3, so coverage here is 0.5 + 3 - 3.36 = 0.14, and the half alpha brings
    // that down to 0.07.
    EXPECT_LT(alpha_at(round, {22.3f, -2.45f}), 0.1f);
    // Inside the stroke around the corner every point is covered exactly once.
    for (Vec2 q : {Vec2{21.6f, -1.9f}, Vec2{19.7f, 0.3f}, Vec2{18.3f, 2.1f}, Vec2{22.1f, 1.3f},
                   Vec2{19.2f, -2.1f}, Vec2{17.4f, 1.1f}})
      EXPECT_NEAR(alpha_at(round, q), 128.0f / 255.0f, 0.01f) << q.x << ", " << q.y;
    // On the outer side of the turn no vertex lies beyond the arc's feather.
    for (const Vertex& v : round.vertices) {
      const Vec2 d = v.pos - Vec2{20, 0};
      // With y pointing down, the outer side of this turn is up and to the right, where d.x
      // exceeds d.y. The limit of 6 leaves out vertices of the far ends, 20 points away.
      if (d.x - d.y > 0.0f && d.length() < 6.0f) {
        // Half the width of 6 plus half a pixel of feather.
        EXPECT_LE(d.length(), 3.5f + 1e-3f);
      }
    }
  }
}

// ---- exact meshes ----
// The tessellator's arithmetic is fixed: a faster build must give the very same bits.
// Each case's whole mesh (positions, uvs and colours bit for bit, then the indices) is
// folded into one digest recorded from a known-good build.

std::uint64_t fold(std::uint64_t h, std::uint32_t v) {
  // Takes the bytes of v from the lowest up and does the xor before the multiplication, so the
  // result depends on the order of the values as well as on the values themselves.
  for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
  return h;
}

std::uint64_t mesh_digest(const Mesh& m, std::uint64_t h = 0xCBF29CE484222325ull) {
  // The counts are folded in ahead of the data, which marks where vertices end and indices begin.
  // Passing an earlier digest as h chains several meshes into one.
  h = fold(h, static_cast<std::uint32_t>(m.vertices.size()));
  for (const Vertex& v : m.vertices) {
    // Works on the bits of the floats, so even 0.0f turning into -0.0f changes the digest.
    for (float f : {v.pos.x, v.pos.y, v.uv.x, v.uv.y}) h = fold(h, std::bit_cast<std::uint32_t>(f));
    h = fold(h, std::bit_cast<std::uint32_t>(v.color));
  }
  h = fold(h, static_cast<std::uint32_t>(m.indices.size()));
  for (std::uint32_t i : m.indices) h = fold(h, i);
  return h;
}

std::vector<Vec2> wave(int n, float x0, float dx, float amp, float k) {
  std::vector<Vec2> p;
  for (int i = 0; i < n; ++i)
    p.push_back({x0 + dx * static_cast<float>(i), 50.0f + amp * std::sin(k * static_cast<float>(i))});
  return p;
}

// Gives neighbouring points distinct colours. Red wraps round from i = 37, where 259 becomes 3,
// while blue is still 66 at i = 63, the highest index used. Alpha is 255, so any channel value is
// valid as premultiplied colour.
std::vector<Color32> ramp(std::size_t n) {
  std::vector<Color32> c;
  for (std::size_t i = 0; i < n; ++i)
    c.push_back(Color32::from_rgba_premultiplied(static_cast<std::uint8_t>(i * 7), 90,
                                                 static_cast<std::uint8_t>(255 - i * 3), 255));
  return c;
}

std::vector<Shape> exact_shapes() {
  // The order of the shapes built below is the order of the rows in the digest table; a shape
  // inserted in the middle shifts the rows after it.
  const Color32 col = Color32::from_rgba_premultiplied(200, 120, 40, 255);
  const Color32 half = Color32::from_rgba_premultiplied(60, 30, 10, 128);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Shape> s;
  auto path = [&](std::vector<Vec2> p, bool closed, float width, Color32 fill = {},
                  std::vector<Color32> colors = {}, LineCap cap = LineCap::butt,
                  LineJoin join = LineJoin::miter) {
    PathShape ps;
    ps.points = std::move(p);
    ps.closed = closed;
    ps.fill = fill;
    ps.stroke = Stroke{width, col};
    ps.colors = std::move(colors);
    ps.cap = cap;
    ps.join = join;
    s.push_back(ps);
  };
  path(wave(300, 0.0f, 0.75f, 20.0f, 0.21f), false, 0.5f);                       // hairline
  path(wave(300, 0.0f, 0.75f, 20.0f, 0.21f), false, 3.0f);                       // thick
  path(wave(40, 5.0f, 2.0f, 30.0f, 1.3f), false, 2.0f, {}, {}, LineCap::round);   // sharp turns
  path(wave(40, 5.0f, 2.0f, 30.0f, 1.3f), false, 2.0f, {}, {}, LineCap::round, LineJoin::round);
  path(wave(64, 0.0f, 1.0f, 10.0f, 0.3f), false, 1.5f, {}, ramp(64));            // per point
  path(wave(64, 0.0f, 1.0f, 10.0f, 0.3f), false, 1.5f, {}, ramp(63));            // wrong count
  path({{10, 10}, {60, 12}, {55, 70}, {30, 40}, {8, 66}}, true, 1.0f, half);      // concave
  path({{10, 10}, {60, 10}, {60, 60}, {10, 60}}, true, 4.0f, col, ramp(4), LineCap::butt,
       LineJoin::round);
  // Holds runs of equal points, a pair about a millionth apart, and a last point equal to the
  // first of a closed path, all of which leave edges with little or no length to take a direction
  // from.
  path({{0, 0}, {0, 0}, {5, 5}, {5, 5}, {5.000001f, 5}, {9, 1}, {0, 0}}, true, 1.0f, half);
  path({{3, 3}, {3, 3}, {3, 3}}, false, 2.0f);                                   // one point
  path({{3, 3}, {8, 3}}, false, 0.0f);                                           // no width
  path({{3, 3}, {nan, 3}, {9, 9}}, false, 2.0f);                                 // NaN point
  // The second leg runs almost straight back along the first, an extreme turn for a round join.
  path({{3, 3}, {9, 9}, {3, 3.5f}}, false, 2.0f, {}, {}, LineCap::round, LineJoin::round);
  for (Shape& d : dashed_line(wave(100, 0.0f, 1.0f, 15.0f, 0.1f), Stroke{1.5f, col}, 6.0f, 3.0f,
                              1.0f, LineCap::round))
    s.push_back(std::move(d));
  s.push_back(LineSegmentShape{{1, 1}, {40, 9}, Stroke{2.5f, col}, LineCap::butt});
  s.push_back(RectShape{Rect{{5, 5}, {80, 40}}, CornerRadius::same(6.0f), half, Stroke{2.0f, col},
                        StrokeKind::inside});
  s.push_back(CircleShape{{50, 50}, 17.0f, half, Stroke{1.0f, col}});
  s.push_back(ShadowShape{Rect{{5, 5}, {80, 40}}, CornerRadius::same(4.0f),
                          Shadow{{2, 3}, 8.0f, 1.0f, half}});
  return s;
}

TEST(TessellatorExact, MeshesKeepTheirBits) {
  struct Options {
    float ppp;
    bool feathering;
  };
  const std::array<Options, 3> options{{{1.0f, true}, {2.0f, true}, {1.0f, false}}};
  const std::vector<Shape> shapes = exact_shapes();
  // One row per shape, one column per option set; then the whole list through
  // tessellate_shapes at half opacity, so meshes grow across shapes.
  const std::vector<std::array<std::uint64_t, 3>> expected{
      {0xc4232ed16b5755ccull, 0xbd424151f5fc9ce0ull, 0x2bcdd3489776e6d2ull},
      {0x0cd259780e2b8eddull, 0x6b9186e6ebc2b807ull, 0xf4599cf975aa7d83ull},
      {0xeabef61132ee2ce9ull, 0x11fad89d0a1e10f4ull, 0xdf99e3ea94067b87ull},
      {0x3f96f5c5fa498eb3ull, 0x29971b2641b11056ull, 0x8ceb8ac9f5f6dd15ull},
      {0x57c2eca87a8d3ad4ull, 0x657de9b95467560eull, 0x75ae9bec39af1351ull},
      {0xf8da05ea3d0449dcull, 0x5ca5094da6ca338eull, 0xbeadcb8b3c4629e1ull},
      {0x2cf4241bea60b1c1ull, 0xb5ade6c0e501628dull, 0xdc1dca403f35a732ull},
      {0x6f89217290f1fbc2ull, 0xd7ec89a86ceabde6ull, 0xc4031c84139232edull},
      {0xea626ab263c41392ull, 0x8476131d1d9b658bull, 0x8325e08728b886bdull},
      {0xa8c7f832281a39c5ull, 0xa8c7f832281a39c5ull, 0xa8c7f832281a39c5ull},
      {0xa8c7f832281a39c5ull, 0xa8c7f832281a39c5ull, 0xa8c7f832281a39c5ull},
      {0xa8c7f832281a39c5ull, 0xa8c7f832281a39c5ull, 0xa8c7f832281a39c5ull},
      {0xc4041355b69c21a2ull, 0xff1966a14e7b578cull, 0x4e036feb4cc5d3f0ull},
      {0x9017bf49f4c17a98ull, 0x8d154e8644532b89ull, 0x1b417210f61e5b0dull},
      {0x6320686c073ea0eeull, 0x7108505190c3c322ull, 0xd6ecfed7ecda1161ull},
      {0x000a91f52d552586ull, 0x64d31ecbef924b98ull, 0xfd3ec3b51d4aeb59ull},
      {0x95981cdec05469cbull, 0xfbe76b4d2f25200aull, 0x6ff327859964dfd0ull},
      {0x010937e7b292acb9ull, 0x403c5d2dd080b9fdull, 0x55f46028edf60cb3ull},
      {0xbb31b8b9178343dfull, 0x8a31d79bafdfffb1ull, 0x432340f6858c2146ull},
      {0x9eea06d0ea09877cull, 0x4c709b53c19177e1ull, 0xab2d8195a2322ec1ull},
      {0xac9eedc66e5e32ecull, 0xe16e454059f4f2d0ull, 0xa37772452b3c829cull},
      {0x3b09d69ed740bbacull, 0x3275e22ea137fd74ull, 0x2169117ece863dc1ull},
      {0x87e493c13c9a9e91ull, 0xe376caff90b6cbf6ull, 0x50e4f74e1c0278c0ull},
      {0x39725d0e42aaff0dull, 0x70fc1134c4ce55eeull, 0x8ef0eb697cb542f4ull},
      {0xbcbfd3ba82fe38b6ull, 0x33b32350a9e2789dull, 0xf5809d961da5fe8full},
      {0x335e54f99a7c0f35ull, 0x1031c0eb4dadf3f8ull, 0x784e8e10d481e27eull},
      {0xf165d22573291ae6ull, 0xe393a2d57e2db06aull, 0x412c348d6bbe8bfaull},
      {0x3a68a83ed39e62bcull, 0x15f9c8a352380725ull, 0x6b30f986efbef86bull},
      {0x882fc5b7df5420c9ull, 0xf84a085af1959032ull, 0x6b35adcb0e7660aaull},
      {0x3db4554bdf508939ull, 0xc7622e1d196c981aull, 0xfeb7d8d353ff5295ull},
      {0xba582ad08aff490aull, 0x4daabd0cad88fb49ull, 0x30617b5fc7881b4dull},
      {0x85674060677e0d0eull, 0x5c9cab90b08d0d77ull, 0xa3d2906f3094c1d1ull},
      {0xbd8381f3c8c0309full, 0x604edee36b8d5405ull, 0xca7cea5d495b171eull},
      {0xaa1462d5ff967da5ull, 0xb3d91158c83a7e53ull, 0xaa1462d5ff967da5ull},
  };
  const std::array<std::uint64_t, 3> expected_all{0xfdd3cb3888251d52ull, 0x1bebac3f9fc4f863ull, 0xe43038e184573520ull};
  // Comes before the loops, which index the table by shape. The number of dashes is part of this
  // count, so a change in how the wave is cut up stops the test here.
  ASSERT_EQ(expected.size(), shapes.size());
  for (std::size_t o = 0; o < options.size(); ++o) {
    TessellationOptions opt;
    opt.feathering = options[o].feathering;
    std::vector<ClippedShape> clipped;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const std::uint64_t d = mesh_digest(tess(shapes[i], options[o].ppp, opt));
      // A mismatch prints the digest it got in hex, in the form the table uses.
      EXPECT_EQ(d, expected[i][o]) << "shape " << i << " options " << o << std::hex << " 0x" << d;
      // The clip is wide enough to contain every finite shape in the list, so none is left out for
      // lying outside it.
      clipped.push_back({Rect{{-100, -100}, {400, 200}}, shapes[i], 0.5f});
    }
    // Starts from the same value as mesh_digest's default and hands the digest on from mesh to
    // mesh, so the order of the primitives and the way shapes are split among them count too.
    std::uint64_t all = 0xCBF29CE484222325ull;
    for (const ClippedPrimitive& p : tessellate_shapes(clipped, options[o].ppp, opt))
      if (auto* m = std::get_if<Mesh>(&p.primitive)) all = mesh_digest(*m, all);
    EXPECT_EQ(all, expected_all[o]) << "options " << o << std::hex << " 0x" << all;
  }
}

}  // namespace
}  // namespace ui
