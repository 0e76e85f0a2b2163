// The gradient plot line (ramp, fill rows, run splits), the level pair plot (shading by
// gap, skipped columns, marker) and the curve waterfall (strength by age, body, floor).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/curve_waterfall.h"
#include "ostrel/studio/analysis/level_pair_plot.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/plot_line.h"
#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const ColourRamp kRamp{{{0.0f, 0.0f}, {200.0f, 100.0f}}, rgb_hex(0xFF0000), rgb_hex(0x00FF00),
                       rgb_hex(0x0000FF)};

std::vector<ui::Vec2> curve(int n, float y = 50.0f) {
  std::vector<ui::Vec2> out;
  for (int i = 0; i < n; ++i) out.push_back({10.0f + 20.0f * static_cast<float>(i), y});
  return out;
}

TEST(PlotLine, RampPositions) {
  struct Case {
    ui::Rect rect;
    float x;
    Color32 want;
  };
  const Case cases[] = {
      {kRamp.rect, 0.0f, kRamp.c0},      {kRamp.rect, -50.0f, kRamp.c0},
      {kRamp.rect, 100.0f, kRamp.c1},    {kRamp.rect, 200.0f, kRamp.c2},
      {kRamp.rect, 500.0f, kRamp.c2},    {kRamp.rect, 50.0f, mix_colors(kRamp.c0, kRamp.c1, 0.5f)},
      {{{10, 0}, {10.5f, 10}}, 10.5f, mix_colors(kRamp.c0, kRamp.c1, 0.5f * 2.0f)},  // divisor 1
      {{{10, 0}, {10.5f, 10}}, 10.25f, mix_colors(kRamp.c0, kRamp.c1, 0.5f)},
  };
  for (const Case& c : cases) {
    ColourRamp r = kRamp;
    r.rect = c.rect;
    EXPECT_EQ(r.at(c.x), c.want) << c.x;
  }
}

TEST(PlotLine, RowsRunsAndGaps) {
  StudioFrame f({300.0f, 200.0f});
  const auto paint = [&](const std::vector<ui::Vec2>& pts, float opacity, const ColourRamp& r = kRamp) {
    f.step([&](ui::Ui& ui) { paint_plot_line(r, ui.painter(), pts, opacity); });
  };
  auto pts = curve(10);
  pts[4] = {kNaN, 50.0f};
  pts[0].y = -30.0f;  // above the plot: the fill starts at the top edge
  paint(pts, 2.0f);
  auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->vertices.size(), 9u * 6);
  EXPECT_EQ(meshes[0]->indices.size(), (3u + 4u) * 4 * 6);  // no joint across the gap
  const float want_y[6] = {-9.0f, 0.0f, 0.0f, 16.0f, 67.0f, 100.0f};
  const float want_o[6] = {0.0f, 0.27f, 0.56f, 0.32f, 0.14f, 0.018f};
  for (int row = 0; row < 6; ++row) {
    EXPECT_NEAR(meshes[0]->vertices[row].pos.y, want_y[row], 1e-4f) << row;
    EXPECT_EQ(meshes[0]->vertices[row].color, scale_color(kRamp.at(10.0f), want_o[row])) << row;
  }
  // Rows 1 and 2 (same height) are never joined.
  for (std::size_t t = 0; t < meshes[0]->indices.size(); t += 3) {
    int rows[3];
    for (int k = 0; k < 3; ++k) rows[k] = meshes[0]->indices[t + k] % 6;
    const bool has1 = rows[0] == 1 || rows[1] == 1 || rows[2] == 1;
    const bool has2 = rows[0] == 2 || rows[1] == 2 || rows[2] == 2;
    EXPECT_FALSE(has1 && has2);
  }
  auto paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].points.size(), 4u);
  EXPECT_EQ(paths[1].points.size(), 5u);
  EXPECT_FLOAT_EQ(paths[0].points[0].y, -30.0f);  // the line follows the point itself
  EXPECT_FLOAT_EQ(paths[0].stroke.width, 1.5f);
  ASSERT_EQ(paths[1].colors.size(), 5u);
  EXPECT_EQ(paths[1].colors[4], kRamp.at(190.0f));  // opacity 2 reads as 1
  EXPECT_EQ(f.shapes()[0].clip_rect, kRamp.rect);

  // A single point between gaps: its vertices but no quad and no line.
  pts = {{10, 50}, {kNaN, 0}, {50, 50}, {kNaN, 0}, {90, 40}, {110, 40}};
  paint(pts, 0.0f);
  meshes = f.shape_meshes();
  EXPECT_EQ(meshes[0]->vertices.size(), 4u * 6);
  EXPECT_EQ(meshes[0]->indices.size(), 4u * 6);
  for (const ui::Vertex& v : meshes[0]->vertices) EXPECT_EQ(v.color, Color32::transparent());
  EXPECT_EQ(f.shapes_of<ui::PathShape>().size(), 1u);
  // Nothing: one point, a NaN opacity, an empty rectangle.
  paint(curve(1), 1.0f);
  EXPECT_TRUE(f.shapes().empty());
  paint(curve(5), kNaN);
  EXPECT_TRUE(f.shapes().empty());
  ColourRamp flat = kRamp;
  flat.rect.max.y = flat.rect.min.y;
  paint(curve(5), 1.0f, flat);
  EXPECT_TRUE(f.shapes().empty());
}

const LevelPairColours kPair{rgb_hex(0xF0E0A0), rgb_hex(0xA0C0F0), rgb_hex(0x60D0FF), rgb_hex(0xFF9040),
                             rgb_hex(0x48505A)};
const ui::Rect kPlot{{0.0f, 0.0f}, {240.0f, 168.0f}};  // 2 points per dB

TEST(LevelPairPlot, ShadingSkipsAndMarker) {
  StudioFrame f({300.0f, 200.0f});
  const auto paint = [&](const std::vector<LevelPair>& cols, bool hovering, std::size_t hovered) {
    f.step([&](ui::Ui& ui) {
      paint_level_pair_plot(kPair, ui.painter(), kPlot, cols, hovering, hovered);
    });
  };
  // Column 0: upper -10 over -20 (g = 1); 1: below (zero height, g = 0); 2: silent;
  // 3: compared NaN; 4: above 0 dB and below -84 dB.
  std::vector<LevelPair> cols{{-10.0f, -20.0f}, {-20.0f, -10.0f}, {-120.0f, -30.0f},
                              {-30.0f, kNaN},   {3.0f, -100.0f}};
  paint(cols, true, 1);
  auto meshes = f.shape_meshes();
  ASSERT_GE(meshes.size(), 1u);
  const ui::Mesh& gap = *meshes[0];
  ASSERT_EQ(gap.vertices.size(), 6u);
  EXPECT_EQ(gap.indices.size(), 12u);  // columns 1 and 4 join directly
  EXPECT_FLOAT_EQ(gap.vertices[0].pos.y, 168.0f - 74.0f * 2.0f);
  EXPECT_FLOAT_EQ(gap.vertices[1].pos.y, 168.0f - 64.0f * 2.0f);
  EXPECT_EQ(gap.vertices[0].color, scale_color(kPair.fill, 0.88f));
  EXPECT_EQ(gap.vertices[1].color, scale_color(kPair.fill, 0.44f));
  EXPECT_EQ(gap.vertices[2].pos, gap.vertices[3].pos);
  EXPECT_EQ(gap.vertices[2].color, scale_color(kPair.fill, 0.52f));
  EXPECT_EQ(gap.vertices[3].color, scale_color(kPair.fill, 0.1f));
  EXPECT_FLOAT_EQ(gap.vertices[4].pos.y, 0.0f);
  EXPECT_FLOAT_EQ(gap.vertices[5].pos.y, 168.0f);
  EXPECT_FLOAT_EQ(gap.vertices[4].pos.x, 4.5f * 48.0f);
  // The upper curve, then the compared curve as a gradient plot line.
  const auto paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].stroke, (ui::Stroke{1.4f, mix_colors(kPair.upper_a, kPair.upper_b, 0.5f)}));
  const ColourRamp lower{kPlot, kPair.lower, mix_colors(kPair.lower, kPair.upper_a, 0.3f), kPair.lower};
  EXPECT_EQ(paths[1].colors.front(), lower.at(24.0f));
  EXPECT_EQ(paths[1].colors.back(), lower.at(216.0f));
  ASSERT_EQ(meshes.size(), 2u);
  // Marker on column 1: a zero-height gap has no joining line, just two discs.
  auto circles = f.shapes_of<ui::CircleShape>();
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0].fill, kPair.fill);
  EXPECT_EQ(circles[1].fill, kPair.lower);
  const auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 13u + 8u + 1u);
  EXPECT_FLOAT_EQ(lines.back().a.x, 1.5f * 48.0f);
  EXPECT_EQ(lines[0].stroke.color, scale_color(kPair.grid, 0.91f));
  EXPECT_EQ(lines[1].stroke.color, scale_color(kPair.grid, 0.33f));
  EXPECT_FLOAT_EQ(lines[13 + 7].a.y, 168.0f);  // the -84 dB line
  // Marker on column 0: with its joining line.
  paint(cols, true, 0);
  EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 13u + 8u + 2u);
  // A skipped hovered column, or not hovering: no marker.
  for (auto [hovering, at] : {std::pair{true, std::size_t{2}}, std::pair{false, std::size_t{0}}}) {
    paint(cols, hovering, at);
    EXPECT_TRUE(f.shapes_of<ui::CircleShape>().empty());
  }
  // Everything at or below -84 dB, or a single column: only the grid.
  paint({{-84.0f, -90.0f}, {-100.0f, -100.0f}}, false, 0);
  EXPECT_TRUE(f.shape_meshes().empty());
  EXPECT_EQ(f.shapes().size(), 21u);
  paint({{-10.0f, -20.0f}}, false, 0);
  EXPECT_EQ(f.shapes().size(), 21u);
  f.step([&](ui::Ui& ui) { paint_level_pair_plot(kPair, ui.painter(), {{0, 0}, {9.9f, 100}}, cols, false, 0); });
  EXPECT_TRUE(f.shapes().empty());
}

struct Copy {
  std::vector<const ui::Mesh*> meshes;
  std::vector<ui::PathShape> paths;
  std::size_t shapes = 0;
};
Copy copy(StudioFrame& f, float age, float visibility, bool in_between,
          const std::vector<ui::Vec2>& pts = curve(10, 40.0f)) {
  const std::array<Color32, 3> aged{rgb_hex(0x303030), rgb_hex(0x404040), rgb_hex(0x505050)};
  f.step([&](ui::Ui& ui) {
    paint_waterfall_curve(kRamp, ui.painter(), pts, age, visibility, rgb_hex(0x101418), aged, in_between);
  });
  return {f.shape_meshes(), f.shapes_of<ui::PathShape>(), f.shapes().size()};
}

TEST(CurveWaterfall, StrengthByAgeAndVisibility) {
  StudioFrame f({300.0f, 200.0f});
  for (float age : {0.0f, 1.0f, -0.1f, 1.5f, kNaN})
    EXPECT_EQ(copy(f, age, 1.0f, false).shapes, 0u) << age;
  for (float v : {0.0f, -1.0f, kNaN})
    EXPECT_EQ(copy(f, 0.5f, v, false).shapes, 0u) << v;
  auto broken = curve(10, 40.0f);
  broken[3].y = kNaN;
  EXPECT_EQ(copy(f, 0.5f, 1.0f, false, broken).shapes, 0u);
  EXPECT_EQ(copy(f, 0.5f, 1.0f, false, curve(1)).shapes, 0u);

  // Age 1/24: half strength. The middle point of a young copy sits far from the edges and
  // 60 points above its baseline, so its line alpha is 255 x l x (0.91 - 0.19 g).
  const float g = 1.0f / 24.0f;
  Copy c = copy(f, g, 1.0f, false);
  ASSERT_EQ(c.meshes.size(), 1u);
  EXPECT_EQ(c.meshes[0]->vertices.size(), 60u);
  EXPECT_EQ(c.meshes[0]->indices.size(), 9u * 5 * 6);
  ASSERT_EQ(c.paths.size(), 1u);
  EXPECT_FLOAT_EQ(c.paths[0].stroke.width, 1.12f);
  const float l = 0.5f * (1.0f - std::pow(g, 5.0f));
  EXPECT_NEAR(c.paths[0].colors[5].a, 255.0f * l * (0.91f - 0.19f * g), 1.0f);
  // Full strength at 1/12 and visibility above 1 counts as 1.
  c = copy(f, 1.0f / 12.0f, 3.0f, false);
  EXPECT_NEAR(c.paths[0].colors[5].a, 255.0f * (0.91f - 0.19f / 12.0f), 1.5f);

  // An in-between copy: no body, line 1.01 wide at 0.22.
  c = copy(f, g, 1.0f, true);
  EXPECT_TRUE(c.meshes.empty());
  ASSERT_EQ(c.paths.size(), 1u);
  EXPECT_FLOAT_EQ(c.paths[0].stroke.width, 1.01f);
  EXPECT_NEAR(c.paths[0].colors[5].a, 255.0f * l * 0.22f, 1.0f);
}

TEST(CurveWaterfall, OlderCopiesRecedeAndUseTheAgedColours) {
  StudioFrame f({300.0f, 200.0f});
  const Copy young = copy(f, 1.0f / 12.0f, 1.0f, false);
  const Copy old = copy(f, 0.9f, 1.0f, false);
  ASSERT_EQ(old.paths.size(), 1u);
  const auto& a = young.paths[0].points;
  const auto& b = old.paths[0].points;
  EXPECT_LT(b.back().x - b.front().x, a.back().x - a.front().x);  // smaller
  EXPECT_LT(b[5].y, a[5].y);                                       // higher
  // Transform of the middle point at age 0.9 by the depth m.
  const float m = 1.0f - std::pow(0.1f, 1.18f);
  const float x = (110.0f - 100.0f) * (1.0f - 0.4f * m) + 100.0f + 0.036f * m * 200.0f;
  const float base = 100.0f - 0.652f * m * 100.0f;
  EXPECT_NEAR(b[5].x, x, 1e-3f);
  EXPECT_NEAR(b[5].y, base - 60.0f * (1.0f - 0.747f * m), 1e-3f);
  // Fully aged colours (1.12 x 0.9 > 1): the line's hue is the grey of the aged ramp.
  const Color32 c = old.paths[0].colors[5];
  EXPECT_EQ(c.r, c.g);
  EXPECT_EQ(c.g, c.b);
  // The body's darkest band stays at or above the baseline.
  for (const ui::Vertex& v : old.meshes[0]->vertices) EXPECT_LE(v.pos.y, base + 1e-3f);
  // Copies of one third of the age range share the floor of the band's youngest age.
  const float ppp = f.h.ctx().pixels_per_point();
  for (float age : {0.4f, 0.6f}) {
    copy(f, age, 1.0f, false);
    const float bq = 100.0f - 0.652f * (1.0f - std::pow(2.0f / 3.0f, 1.18f)) * 100.0f;
    EXPECT_NEAR(f.shapes()[0].clip_rect.max.y, bq + 1.0f + 2.0f / ppp, 1e-3f) << age;
    EXPECT_FLOAT_EQ(f.shapes()[0].clip_rect.min.y, 0.0f);
  }
  copy(f, 0.05f, 1.0f, false);  // the youngest copies reach the plot's bottom edge
  EXPECT_FLOAT_EQ(f.shapes()[0].clip_rect.max.y, 100.0f);
  // A curve on the plot floor collapses onto the baseline with an invisible line.
  const Copy floor = copy(f, 0.5f, 1.0f, false, curve(10, 100.0f));
  for (const Color32 col : floor.paths[0].colors) EXPECT_EQ(col.a, 0);
}

}  // namespace
}  // namespace ostrel::studio
