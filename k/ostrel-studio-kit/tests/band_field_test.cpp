// The band field: floor geometry, spread and markers as tables, ridge links and vertex
// counts from the shape record, narrow ticks, hover overlay and picking against the
// painted ridge.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/band_field.h"
#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

BandField field(ui::Rect rect) {
  return {rect,
          Color32::from_rgb(40, 90, 220),
          Color32::from_rgb(120, 200, 120),
          Color32::from_rgb(240, 140, 40),
          Color32::from_rgb(100, 100, 100),
          Color32::from_rgb(255, 40, 40)};
}

const ui::Rect kRect{{20.0f, 20.0f}, {620.0f, 320.0f}};  // 600 x 300, centre x 320

// The width that gives spread s at balance p.
float width_for(float p, float s) {
  const float a = p * p;
  return std::sqrt((s * s / (1.0f - a) + a) / (a + 1.0f));
}

TEST(BandField, FloorPointsAndSpread) {
  struct Point {
    float t, u;
    ui::Vec2 expected;
  };
  const Point points[] = {
      {0.0f, 0.0f, {320.0f, 320.0f - 300.0f * 0.107f}},
      {0.0f, 1.0f, {620.0f, 320.0f - 300.0f * (0.107f - 0.094f)}},
      {1.0f, -1.0f, {320.0f - 0.61f * 300.0f, 320.0f - 300.0f * (0.842f - 0.058f)}},
      {1.0f, 0.0f, {320.0f, 320.0f - 300.0f * 0.842f}},
      {3.0f, -7.0f, {320.0f - 0.61f * 300.0f, 320.0f - 300.0f * (0.842f - 0.058f)}},  // clamped
  };
  for (const Point& c : points) {
    const ui::Vec2 pt = band_field_point(kRect, c.t, c.u);
    EXPECT_NEAR(pt.x, c.expected.x, 1e-3f) << c.t << " " << c.u;
    EXPECT_NEAR(pt.y, c.expected.y, 1e-3f) << c.t << " " << c.u;
  }
  struct Spread {
    float balance, width, s;
  };
  const Spread spreads[] = {
      {0.0f, 0.6f, 0.6f},  {1.0f, 1.0f, 0.0f},  {-1.0f, 0.5f, 0.0f},
      {0.5f, 1.0f, std::sqrt(0.75f)}, {0.5f, 0.2f, 0.0f}, {0.0f, 3.0f, 1.0f},
      {kNaN, 0.5f, 0.0f},  {0.0f, kNaN, 0.0f},
  };
  for (const Spread& c : spreads)
    EXPECT_NEAR(band_spread({c.balance, c.width, 0.0f, 0}), c.s, 1e-5f) << c.balance << " " << c.width;
}

TEST(BandField, Markers) {
  const BandField f = field(kRect);
  EXPECT_FALSE(band_marker(f, {0.0f, 0.5f, kNaN, 0}, 0, 4));
  EXPECT_FALSE(band_marker(f, {kNaN, 0.5f, -20.0f, 0}, 0, 4));
  struct Case {
    float level;
    std::size_t i, n;
    bool flagged;
    float v, t;
    Color32 colour;
  };
  const Case cases[] = {
      {-80.0f, 0, 4, false, 0.0f, 0.125f, mix_colors(f.low, f.mid, 0.25f)},
      {-19.0f, 3, 4, false, 1.0f, 0.875f, mix_colors(f.mid, f.high, 0.75f)},
      {0.0f, 1, 2, false, 1.0f, 0.75f, mix_colors(f.mid, f.high, 0.5f)},
      {-49.5f, 0, 1, true, std::pow(0.5f, 0.8f), 0.5f, f.flagged},
  };
  for (const Case& c : cases) {
    const auto m = band_marker(f, {2.0f, 0.5f, c.level, c.flagged}, c.i, c.n);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->v, c.v, 1e-5f);
    EXPECT_FLOAT_EQ(m->t, c.t);
    EXPECT_EQ(m->colour, c.colour);
    EXPECT_FLOAT_EQ(m->p, 1.0f);
  }
  // The tallest ridge: centred, width 1, at -19 dB: crest 0.11 h above the floor.
  const auto m = band_marker(f, {0.0f, 1.0f, -19.0f, 0}, 0, 1);
  EXPECT_NEAR(band_field_point(kRect, 0.5f, 0.0f).y - ridge_point(*m, kRect, 0.0f).y, 33.0f, 1e-3f);
  // Past its reach (1.27 s + 0.016) a ridge lies on the floor.
  const auto half = band_marker(f, {0.0f, 0.5f, -19.0f, 0}, 0, 1);
  EXPECT_FLOAT_EQ(ridge_point(*half, kRect, 0.66f).y, band_field_point(kRect, 0.5f, 0.66f).y);
  EXPECT_LT(ridge_point(*half, kRect, 0.64f).y, band_field_point(kRect, 0.5f, 0.64f).y);
}

struct Painted {
  std::vector<const ui::Mesh*> meshes;
  std::vector<ui::LineSegmentShape> segments;
  std::vector<ui::PathShape> paths;
  std::vector<ui::CircleShape> discs;
};
Painted paint(StudioFrame& sf, const BandField& f, const std::vector<BandSample>& bands,
              std::optional<std::size_t> hovered = std::nullopt) {
  sf.step([&](ui::Ui& ui) { f.paint(ui.painter(), bands, hovered); });
  return {sf.shape_meshes(), sf.shapes_of<ui::LineSegmentShape>(), sf.shapes_of<ui::PathShape>(),
          sf.shapes_of<ui::CircleShape>()};
}

TEST(BandField, LinksAndVertexCounts) {
  StudioFrame sf({700.0f, 400.0f});
  struct Case {
    float width;  // of the rect
    std::vector<BandSample> bands;
    std::size_t vertices_per_band, linked_pairs;
  };
  const float w03 = width_for(0.3f, 0.2f), w05 = width_for(0.5f, 0.2f);
  const Case cases[] = {
      {240.0f, {{0.0f, 0.2f, 0.0f, 0}, {0.3f, w03, 0.0f, 0}}, 33, 1},
      {241.0f, {{0.0f, 0.2f, 0.0f, 0}, {0.3f, w03, 0.0f, 0}}, 49, 1},
      {240.0f, {{0.0f, 0.2f, 0.0f, 0}, {0.5f, w05, 0.0f, 0}}, 33, 0},
      // A silent band between two close ones breaks the chain.
      {240.0f, {{0.0f, 0.2f, 0.0f, 0}, {0.0f, 0.2f, -90.0f, 0}, {0.0f, 0.2f, 0.0f, 0}}, 33, 0},
      {240.0f, {{0.0f, 0.2f, 0.0f, 0}, {0.1f, 0.2f, kNaN, 0}, {0.0f, 0.2f, 0.0f, 0}}, 33, 0},
      {240.0f, {{0.0f, 0.2f, 0.0f, 0}, {0.1f, 0.2f, 0.0f, 0}, {0.0f, 0.2f, 0.0f, 0}}, 33, 2},
  };
  for (const Case& c : cases) {
    const BandField f = field({{10.0f, 10.0f}, {10.0f + c.width, 210.0f}});
    std::size_t drawn = 0;
    for (const auto& b : c.bands) drawn += b.level > -80.0f ? 1 : 0;  // NaN compares false
    const Painted p = paint(sf, f, c.bands);
    ASSERT_EQ(p.meshes.size(), 2u);  // floor glow, ridge surface
    for (const ui::Mesh* m : p.meshes) {
      EXPECT_EQ(m->vertices.size(), drawn * c.vertices_per_band) << c.width;
      EXPECT_EQ(m->indices.size(), c.linked_pairs * (c.vertices_per_band - 1) * 6);
    }
  }
  // Linked triangles join the farther band (drawn first) to the nearer one.
  const BandField f = field({{10.0f, 10.0f}, {250.0f, 210.0f}});
  const Painted p = paint(sf, f, cases[0].bands);
  const auto& idx = p.meshes[1]->indices;
  EXPECT_EQ((std::vector<std::uint32_t>(idx.begin(), idx.begin() + 6)),
            (std::vector<std::uint32_t>{0, 1, 33, 1, 34, 33}));
}

TEST(BandField, NarrowBandIsATickAtItsPosition) {
  StudioFrame sf({700.0f, 400.0f});
  const BandField f = field(kRect);
  const Painted p = paint(sf, f, {{1.0f, 0.9f, -19.0f, 0}, {0.0f, 0.005f, -19.0f, 0}});
  ASSERT_EQ(p.segments.size(), 4u);  // back band first: centre tick, then right-edge tick
  EXPECT_FLOAT_EQ(p.segments[0].a.x, 320.0f);
  for (int k : {2, 3}) {
    EXPECT_NEAR(p.segments[k].a.x, 320.0f + 300.0f * (1.0f - 0.39f * 0.0f), 1e-3f);
    EXPECT_NEAR(p.segments[k].b.x, 320.0f + 300.0f * (1.0f - 0.39f * 0.5f), 1e-3f);
  }
  EXPECT_FLOAT_EQ(p.segments[2].stroke.width, 7.0f);
  EXPECT_FLOAT_EQ(p.segments[3].stroke.width, 2.0f);
  EXPECT_EQ(p.segments[3].stroke.color, scale_color(mix_colors(f.low, f.mid, 0.5f), 0.94f));
  EXPECT_TRUE(p.paths.empty());
}

TEST(BandField, StrokesAndHoverOverlay) {
  StudioFrame sf({700.0f, 400.0f});
  const BandField f = field(kRect);
  // Band 1 links to band 2 and is neither a multiple of 3 nor flagged: one thin stroke.
  // Band 0 and band 2 start or lie on a multiple: strong double strokes; band 0 (a
  // multiple of 4) also strokes its floor.
  const std::vector<BandSample> bands = {
      {0.0f, 0.5f, -19.0f, 0}, {0.1f, 0.5f, -19.0f, 0}, {0.2f, 0.5f, -19.0f, 0}};
  Painted p = paint(sf, f, bands);
  std::vector<float> widths;
  for (const auto& s : p.paths) widths.push_back(s.stroke.width);
  EXPECT_EQ(widths, (std::vector<float>{4.2f, 1.23f, 1.05f, 4.2f, 1.23f, 1.08f}));
  EXPECT_EQ(p.discs.size(), 6u);  // two end dots per band
  // The stroke's colour peaks at the crest and fades to nothing at the feet.
  const ui::PathShape& ridge = p.paths[4];
  ASSERT_EQ(ridge.colors.size(), ridge.points.size());
  EXPECT_TRUE(ridge.colors.front().is_transparent());
  EXPECT_EQ(ridge.colors[ridge.colors.size() / 2],
            scale_color(mix(mix_colors(f.low, f.mid, 1.0f / 3.0f), Color32::white(), 0.26f), 0.94f));

  p = paint(sf, f, bands, 1);
  ASSERT_GE(p.paths.size(), 8u);
  EXPECT_EQ(p.paths[p.paths.size() - 2].points.size(), 45u);  // the hovered depth curve
  EXPECT_FLOAT_EQ(p.paths.back().stroke.width, 2.0f);
  ASSERT_EQ(p.discs.size(), 8u);
  EXPECT_FLOAT_EQ(p.discs[6].radius, 7.0f);
  EXPECT_FLOAT_EQ(p.discs[7].radius, 3.4f);
  EXPECT_EQ(p.discs[7].fill, mix(mix_colors(f.low, f.mid, 1.0f), Color32::white(), 0.42f));

  // Nothing for no bands or an empty rectangle.
  EXPECT_TRUE(paint(sf, f, {}).meshes.empty());
  EXPECT_TRUE(paint(sf, field({{10, 10}, {10, 90}}), bands).meshes.empty());
}

TEST(BandField, GridBrightness) {
  StudioFrame sf({700.0f, 400.0f});
  const BandField f = field(kRect);
  sf.step([&](ui::Ui& ui) { f.paint_grid(ui.painter()); });
  const auto lines = sf.shapes_of<ui::LineSegmentShape>();
  const auto curves = sf.shapes_of<ui::PathShape>();
  ASSERT_EQ(lines.size(), 13u);
  ASSERT_EQ(curves.size(), 13u);
  for (int i = 0; i < 13; ++i) {
    const float want = (i % 6 == 0) ? 0.96f : (i % 3 == 0 ? 0.57f : 0.28f);
    EXPECT_EQ(lines[i].stroke.color, scale_color(f.grid, want)) << i;
    EXPECT_EQ(curves[i].stroke.color, scale_color(f.grid, i % 4 == 0 ? 0.88f : 0.34f)) << i;
    EXPECT_EQ(curves[i].points.size(), 41u);
  }
}

TEST(BandField, PickAgainstThePaintedRidge) {
  const BandField f = field(kRect);
  std::vector<BandSample> bands(8, BandSample{0.0f, 0.0f, -90.0f, 0});
  bands[2] = {0.0f, 1.0f, -19.0f, 0};
  const auto m = *band_marker(f, bands[2], 2, 8);
  const ui::Vec2 crest = ridge_point(m, kRect, 0.0f);
  EXPECT_EQ(f.pick(crest.x, crest.y + 2.0f, bands), 2u);
  // Above the floor's back edge, no ridge near: the last band by depth; outside: none.
  const ui::Vec2 back = band_field_point(kRect, 1.0f, 0.9f);
  EXPECT_EQ(f.pick(back.x, kRect.min.y + 2.0f, bands), 7u);
  EXPECT_FALSE(f.pick(kRect.max.x + 1.0f, 100.0f, bands));
  EXPECT_FALSE(f.pick(300.0f, kRect.min.y - 0.5f, bands));
  EXPECT_FALSE(f.pick(300.0f, 100.0f, {}));
  // On the floor at the front with no ridge there: the band by depth, 0.
  const ui::Vec2 front = band_field_point(kRect, 0.01f, -0.9f);
  EXPECT_EQ(f.pick(front.x, front.y, bands), 0u);
  EXPECT_EQ(band_at_point(kRect, front.x, front.y, 8), 0u);
  EXPECT_FALSE(band_at_point({{0, 0}, {0, 10}}, 0.0f, 5.0f, 8));
}

}  // namespace
}  // namespace ostrel::studio
