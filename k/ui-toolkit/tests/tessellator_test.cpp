#include "ui/tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
  const float qx = std::abs(dx0) - half.x + rad, qy = std::abs(dy0) - half.y + rad;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - rad;
}

Mesh tess(const Shape& s, float ppp = 1.0f, TessellationOptions o = {}) {
  Mesh m;
  tessellate_shape(s, ppp, o, m);
  return m;
}

float mesh_area(const Mesh& m) {
  float a = 0.0f;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec2 p0 = m.vertices[m.indices[i]].pos, p1 = m.vertices[m.indices[i + 1]].pos,
               p2 = m.vertices[m.indices[i + 2]].pos;
    a += std::abs((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x)) * 0.5f;
  }
  return a;
}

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
    EXPECT_EQ(outer, inner);
    // Rounded top corners have many vertices, sharp bottom corners few.
    std::size_t near_top_left = 0;
    for (const Vertex& v : m.vertices)
      if (v.pos.x < r.min.x + 12 && v.pos.y < r.min.y + 12) ++near_top_left;
    EXPECT_GT(near_top_left, 8u);
    // The mesh reaches half a pixel beyond the outline: area + perimeter x feather / 2.
    const float pi = 3.14159265f;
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
    const float d = (v1.pos.x - v0.pos.x) * (v2.pos.y - v0.pos.y) -
                    (v2.pos.x - v0.pos.x) * (v1.pos.y - v0.pos.y);
    if (std::abs(d) < 1e-9f) continue;
    const float w1 =
        ((p.x - v0.pos.x) * (v2.pos.y - v0.pos.y) - (v2.pos.x - v0.pos.x) * (p.y - v0.pos.y)) / d;
    const float w2 =
        ((v1.pos.x - v0.pos.x) * (p.y - v0.pos.y) - (p.x - v0.pos.x) * (v1.pos.y - v0.pos.y)) / d;
    const float w0 = 1.0f - w1 - w2;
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
  auto cover = [](float lo, float hi, float c) {
    return std::clamp(std::min(c - lo, hi - c) + 0.5f, 0.0f, 1.0f);
  };
  for (int y = 8; y < 18; ++y)
    for (int x = 8; x < 23; ++x) {
      // Off the exact centre so no sample lies on a shared triangle edge (the reference
      // has no tie-breaking rule).
      const Vec2 c{x + 0.5f + 1e-4f, y + 0.5f + 2e-4f};
      const float cx = cover(r.min.x, r.max.x, c.x), cy = cover(r.min.y, r.max.y, c.y);
      // Corner pixels fade by the distance to a rounded outline rather than by the
      // product of two ramps, a known limit of a one-pixel feather (about 0.15 too bright).
      const bool corner = cx > 0.0f && cx < 1.0f && cy > 0.0f && cy < 1.0f;
      EXPECT_NEAR(alpha_at(m, c), cx * cy, corner ? 0.2f : 0.02f) << x << "," << y;
    }
}

TEST(Tessellator, RadiusLargerThanRectIsClamped) {
  const Rect r{{0, 0}, {20, 10}};
  const Mesh m =
      tess(RectShape{r, CornerRadius::same(500), Color32::white(), {}, StrokeKind::inside});
  ASSERT_FALSE(m.vertices.empty());
  for (const Vertex& v : m.vertices) {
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
  const Case cases[] = {{StrokeKind::inside, -w + 0.5f, -0.5f},
                        {StrokeKind::middle, -w / 2 + 0.5f, w / 2 - 0.5f},
                        {StrokeKind::outside, 0.5f, w - 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const Mesh m = tess(RectShape{r, CornerRadius::same(6), Color32::transparent(),
                                  Stroke{w, Color32::white()}, c.kind});
    float lo = 1e9f, hi = -1e9f;
    for (const Vertex& v : m.vertices) {
      if (v.color.a == 0) continue;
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
  no_aa.feathering = false;
  const Mesh hard = tess(p, 1.0f, no_aa);
  expect_indices_in_range(hard);
  EXPECT_NEAR(mesh_area(hard), 300.0f, 1e-3f);
  // The same path wound the other way round.
  std::reverse(p.points.begin(), p.points.end());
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
    if (i == 0)
      for (int k = 1; k < 5; ++k) {
        const float a2 = 6.2831853f / n;
        const Vec2 q{60.0f * std::cos(a2), 60.0f * std::sin(a2)};
        star.points.push_back(star.points[0] + (q - star.points[0]) * (k / 5.0f));
      }
  }
  float area = 0.0f;
  for (std::size_t i = 0; i < star.points.size(); ++i) {
    const Vec2 a = star.points[i], b = star.points[(i + 1) % star.points.size()];
    area += (a.x * b.y - b.x * a.y) * 0.5f;
  }
  TessellationOptions no_aa;
  no_aa.feathering = false;
  const Mesh m = tess(star, 1.0f, no_aa);
  expect_indices_in_range(m);
  EXPECT_NEAR(mesh_area(m), std::abs(area), std::abs(area) * 1e-4f);
}

TEST(Tessellator, ShadowBlurLargerThanBoxIsClamped) {
  const Rect box{{0, 0}, {10, 10}};
  const Mesh m =
      tess(ShadowShape{box, CornerRadius::same(2), Shadow{{0, 0}, 100.0f, 0.0f, Color32::black()}});
  ASSERT_FALSE(m.vertices.empty());
  for (const Vertex& v : m.vertices) {
    EXPECT_TRUE(v.pos.is_finite());
    const Rect limit = v.color.a > 0 ? box.expand(0.01f) : box.expand(5.01f);
    EXPECT_TRUE(limit.contains(v.pos));
  }
  // A negative spread larger than the box collapses it rather than turning it inside out.
  const Mesh gone = tess(ShadowShape{box, {}, Shadow{{0, 0}, 0.0f, -50.0f, Color32::black()}});
  for (const Vertex& v : gone.vertices) EXPECT_TRUE(box.contains(v.pos));
}

TEST(Tessellator, NonFiniteShapesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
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
  for (const Shape& s : shapes) EXPECT_TRUE(tess(s).vertices.empty());
}

TEST(Tessellator, ShapesShareMeshesByClipAndTextureAndAreCulled) {
  const Rect clip_a{{0, 0}, {100, 100}}, clip_b{{0, 0}, {50, 50}};
  auto mesh_shape = std::make_shared<Mesh>();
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
  ASSERT_EQ(prims.size(), 3u);
  EXPECT_EQ(prims[0].clip_rect, clip_a);
  EXPECT_EQ(prims[1].clip_rect, clip_b);
  const Mesh& last = std::get<Mesh>(prims[2].primitive);
  EXPECT_EQ(last.texture_id, (TextureId{TextureKind::user, 9}));
  EXPECT_EQ(last.indices.size(), 3u);
  // The half-opaque circle's vertices are faded, premultiplied (all channels halved).
  const Mesh& first = std::get<Mesh>(prims[0].primitive);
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
  std::vector<const PathShape*> out;
  for (const Shape& s : shapes) out.push_back(&std::get<PathShape>(s));
  return out;
}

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
  EXPECT_NEAR(color_at(tess(line), {50, 10})[2], 127.5f, 1.0f);
  line.colors = {red, blue};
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
    for (const Shape& s :
         {Shape{LineSegmentShape{{0, 5}, {10, 5}, Stroke{4, Color32::white()}, c.cap}},
          Shape{PathShape{{{0, 5}, {10, 5}}, false, {}, Stroke{4, Color32::white()}, {}, c.cap}}}) {
      const Mesh m = tess(s);
      expect_indices_in_range(m);
      // Sample points lie off the triangles' shared edges (the reference counts those twice).
      EXPECT_NEAR(alpha_at(m, {12.0f, 5.013f}), c.at_half_width, 0.02f);
      EXPECT_NEAR(alpha_at(m, {-2.0f, 5.013f}), c.at_half_width, 0.02f);
      EXPECT_NEAR(alpha_at(m, {11.2f, 5.7f}), c.diagonal, 0.02f);
      EXPECT_NEAR(alpha_at(m, {11.0f, 5.013f}), c.cap == LineCap::round ? 1.0f : 0.0f, 0.02f);
      float max_x = -1e9f;
      for (const Vertex& v : m.vertices) max_x = std::max(max_x, v.pos.x);
      EXPECT_FLOAT_EQ(max_x, c.cap == LineCap::round ? 12.5f : 11.0f);
    }
  }
}

TEST(Tessellator, RoundJoinsArcAroundTheCornerWithoutOverlap) {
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
    EXPECT_LT(alpha_at(round, {22.3f, -2.45f}), 0.1f);
    // Inside the stroke around the corner every point is covered exactly once.
    for (Vec2 q : {Vec2{21.6f, -1.9f}, Vec2{19.7f, 0.3f}, Vec2{18.3f, 2.1f}, Vec2{22.1f, 1.3f},
                   Vec2{19.2f, -2.1f}, Vec2{17.4f, 1.1f}})
      EXPECT_NEAR(alpha_at(round, q), 128.0f / 255.0f, 0.01f) << q.x << ", " << q.y;
    // On the outer side of the turn no vertex lies beyond the arc's feather.
    for (const Vertex& v : round.vertices) {
      const Vec2 d = v.pos - Vec2{20, 0};
      if (d.x - d.y > 0.0f && d.length() < 6.0f) {
        EXPECT_LE(d.length(), 3.5f + 1e-3f);
      }
    }
  }
}

}  // namespace
}  // namespace ui
