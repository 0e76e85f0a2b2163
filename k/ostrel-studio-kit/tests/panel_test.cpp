// The analysis panel recipes: colours, stops and line positions from the shapes they
// record, a few probe pixels, and the small geometry helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;
using Px = std::array<std::uint8_t, 4>;

// Any ordered comparison with NaN is false, so a guard such as width < 6 would let it through; the
// painters below have to turn it away by other means.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Premultiplied white has its alpha in all four channels, so white_at(19) is (19, 19, 19, 19);
// black differs from transparent in alpha alone.
Color32 white_at(std::uint8_t a) { return Color32::from_rgba_premultiplied(a, a, a, a); }
Color32 black_at(std::uint8_t a) { return Color32::from_rgba_premultiplied(0, 0, 0, a); }

TEST(AnalysisColours, RgbHexIgnoresTheTopByte) {
  // The first two cases differ in the top byte and must give one colour: 0x1A is 26, 0x23 is 35,
  // 0x2C is 44. Read as alpha, the top byte of 0x00000000 would make black transparent.
  const std::pair<std::uint32_t, Color32> cases[] = {
      {0x1A232C, Color32::from_rgb(26, 35, 44)},
      {0xFF1A232C, Color32::from_rgb(26, 35, 44)},
      {0x00000000, Color32::from_rgb(0, 0, 0)},
      {0x89DBDC, Color32::from_rgb(0x89, 0xDB, 0xDC)}};
  for (auto [hex, colour] : cases) {
    EXPECT_EQ(rgb_hex(hex), colour) << std::hex << hex;
    EXPECT_EQ(rgb_hex(hex).a, 255);
  }
}

TEST(AnalysisPanel, GradientMeshesAndStrips) {
  StudioFrame f;
  // Returns the first recorded mesh by value, so that `three` can still be read after later calls
  // have stepped the frame again. An empty record has no m[0], hence the empty mesh.
  auto mesh = [&](bool horizontal, std::vector<GradientStop> stops) {
    f.step([&](ui::Ui& ui) {
      paint_gradient_rect(ui.painter(), {{10.0f, 20.0f}, {110.0f, 60.0f}}, horizontal, stops);
    });
    const auto m = f.shape_meshes();
    return m.empty() ? ui::Mesh{} : *m[0];
  };
  const Color32 red = Color32::from_rgb(255, 0, 0), blue = Color32::from_rgb(0, 0, 255);
  const ui::Mesh three = mesh(true, {{0.0f, red}, {0.25f, blue}, {1.0f, red}});
  ASSERT_EQ(three.vertices.size(), 6u);
  // Stop k owns vertices 2k and 2k + 1. Two neighbouring stops are joined by two triangles, 0 1 2
  // and 2 1 3, and the next gap repeats them shifted by 2, so three stops give 12 indices.
  EXPECT_EQ(three.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
  EXPECT_EQ(three.vertices[2].pos, (ui::Vec2{35.0f, 20.0f}));
  EXPECT_EQ(three.vertices[3].pos, (ui::Vec2{35.0f, 60.0f}));
  EXPECT_EQ(three.vertices[3].color, blue);
  // Both stops fall at y = 20 + 0.5 * 40 = 40. The quad between them has no height, so red turns
  // to blue without a blend.
  const ui::Mesh vertical = mesh(false, {{0.5f, red}, {0.5f, blue}});
  EXPECT_EQ(vertical.vertices[0].pos, (ui::Vec2{10.0f, 40.0f}));
  EXPECT_EQ(vertical.vertices[3].pos, (ui::Vec2{110.0f, 40.0f}));  // a hard edge
  const ui::Mesh one = mesh(false, {{0.3f, red}});
  EXPECT_EQ(one.vertices.size(), 2u);
  EXPECT_TRUE(one.indices.empty());
  f.step([&](ui::Ui& ui) { paint_gradient_rect(ui.painter(), {{0, 0}, {9, 9}}, true, {}); });
  EXPECT_TRUE(f.shapes().empty());

  // Two strips in one mesh are never joined.
  ui::Mesh m;
  struct Push {
    bool continues;
    std::vector<std::uint32_t> added;
  };
  // The fourth push starts a second strip: its vertices 6 and 7 are stored without indices, and
  // the fifth joins them to 8 and 9. Indices from 4 or 5 to 6 would paint a stray band between the
  // strips.
  const Push pushes[] = {{false, {}},
                         {true, {0, 1, 2, 2, 1, 3}},
                         {true, {2, 3, 4, 4, 3, 5}},
                         {false, {}},
                         {true, {6, 7, 8, 8, 7, 9}}};
  for (const Push& p : pushes) {
    const std::size_t before = m.indices.size();
    mesh_strip_push(m, p.continues, {1.0f, 2.0f}, {1.0f, 9.0f}, red, blue);
    EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + before, m.indices.end()), p.added);
  }
  EXPECT_EQ(m.vertices.size(), 10u);
  EXPECT_EQ(m.vertices[9].color, blue);
  ui::Mesh fresh;
  mesh_strip_push(fresh, true, {}, {}, red, red);  // nothing to continue
  EXPECT_TRUE(fresh.indices.empty());
}

TEST(AnalysisPanel, PlateRecipe) {
  StudioFrame f;
  const ui::Rect r{{20.0f, 30.0f}, {220.0f, 130.0f}};
  f.step([&](ui::Ui& ui) { AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x808080)); });
  const auto& shapes = f.shapes();
  ASSERT_EQ(shapes.size(), 5u);
  for (const auto& s : shapes) EXPECT_EQ(s.clip_rect, r);
  const auto rects = f.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, r);
  EXPECT_EQ(rects[0].fill, rgb_hex(0x050607));
  EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(2.0f));
  EXPECT_EQ(rects[1].rect, r.shrink(1.5f));
  EXPECT_EQ(rects[1].stroke, (ui::Stroke{1.0f, white_at(19)}));
  EXPECT_EQ(rects[1].stroke_kind, ui::StrokeKind::inside);
  const auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 2u);
  // The lip stops 2 points short of both sides. Its centre is half a point above the bottom edge
  // at 130, so the 1-point stroke fills the row from 129 to 130.
  EXPECT_EQ(lines[0].a, (ui::Vec2{22.0f, 129.5f}));  // the lower lip
  EXPECT_EQ(lines[0].b, (ui::Vec2{218.0f, 129.5f}));
  EXPECT_EQ(lines[0].stroke, (ui::Stroke{1.0f, white_at(75)}));
  EXPECT_EQ(lines[1].a, (ui::Vec2{22.0f, 33.0f}));  // the top glint
  EXPECT_EQ(lines[1].stroke.color, white_at(17));
  const ui::Mesh& g = *f.shape_meshes().at(0);
  ASSERT_EQ(g.vertices.size(), 8u);
  const std::array<std::uint8_t, 4> grey = {13, 9, 4, 8};
  // Inset by 2 points, the mesh runs from 32 to 128 and is 96 high. Stops at 0, 0.2, 0.8 and 1
  // give 32, 32 + 19.2 = 51.2, 32 + 76.8 = 108.8 and 128.
  const std::array<float, 4> ys = {32.0f, 51.2f, 108.8f, 128.0f};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(g.vertices[2 * k].color, Color32::from_rgb(grey[k], grey[k], grey[k])) << k;
    EXPECT_NEAR(g.vertices[2 * k].pos.y, ys[k], 1e-4f) << k;
    EXPECT_EQ(g.vertices[2 * k + 1].pos.x, 218.0f);
  }

  // Too small, or not finite: nothing. 6 x 6 is the least with the whole recipe.
  for (ui::Rect bad : {ui::Rect{{0, 0}, {40, 5}}, ui::Rect{{0, 0}, {5.9f, 40}},
                       ui::Rect{{0, 0}, {kInf, 40}}, ui::Rect{{kNaN, 0}, {40, 40}}}) {
    // The first two rectangles miss the limit of 6 on one side only; the others have an infinite
    // right edge and a NaN left edge. A step starts a new record, so an empty one means that this
    // call painted nothing.
    f.step([&](ui::Ui& ui) { AnalysisPanel::paint_plate(ui.painter(), bad, rgb_hex(0x808080)); });
    EXPECT_TRUE(f.shapes().empty()) << bad.max.x << "x" << bad.max.y;
  }
  f.step([&](ui::Ui& ui) {
    AnalysisPanel::paint_plate(ui.painter(), {{0, 0}, {6, 6}}, rgb_hex(0x808080));
  });
  EXPECT_EQ(f.shapes().size(), 5u);
}

TEST(AnalysisPanel, GlassRecipeStaysInsideItsRectangle) {
  StudioFrame f({200.0f, 120.0f});
  const ui::Rect r{{40.0f, 30.0f}, {140.0f, 80.0f}};
  const Color32 tint = rgb_hex(0x24323B);
  f.step([&](ui::Ui& ui) {
    AnalysisPanel::paint_glass(glass_style(tint, 1), ui.painter(), r);
  });
  const auto& shapes = f.shapes();
  ASSERT_EQ(shapes.size(), 8u);  // fill, texture, gradient, five edge lines
  for (const auto& s : shapes) EXPECT_EQ(s.clip_rect, r);
  EXPECT_EQ(f.shapes_of<ui::RectShape>().at(0).fill, tint);
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_NE(meshes[0]->texture_id, ui::kDefaultTexture);  // the brushed surface
  const ui::Mesh& g = *meshes[1];
  // (36, 50, 59) toward white by 0.115 at 0.65; at 0.55; toward black by 0.3 at 0.53.
  EXPECT_EQ(g.vertices[0].color, Color32::from_rgba_premultiplied(40, 48, 53, 166));
  // The plain tint at 0.55: 36 * 0.55 = 19.8 is stored as 20, and the alpha 255 * 0.55 = 140.25 as
  // 140. Vertex 2 opens the second stop's pair, vertex 6 the fourth's.
  EXPECT_EQ(g.vertices[2].color, Color32::from_rgba_premultiplied(20, 28, 32, 140));
  EXPECT_EQ(g.vertices[6].color, Color32::from_rgba_premultiplied(13, 19, 22, 135));
  struct Line {
    ui::Vec2 a, b;
    Color32 colour;
  };
  // Top, two bottom rows, left and right, in paint order, which the loop below depends on.
  // Half-point coordinates put a 1-point stroke exactly on one row or column: 30.5 covers 30 to
  // 31, and 79.5 the last row before 80.
  const Line lines[] = {{{40.0f, 30.5f}, {140.0f, 30.5f}, white_at(57)},
                        {{40.0f, 78.5f}, {140.0f, 78.5f}, black_at(65)},
                        {{40.0f, 79.5f}, {140.0f, 79.5f}, black_at(197)},
                        {{40.5f, 30.0f}, {40.5f, 80.0f}, white_at(22)},
                        {{139.5f, 30.0f}, {139.5f, 80.0f}, black_at(80)}};
  const auto painted = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(painted.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(painted[i].a, lines[i].a) << i;
    EXPECT_EQ(painted[i].b, lines[i].b) << i;
    EXPECT_EQ(painted[i].stroke, (ui::Stroke{1.0f, lines[i].colour})) << i;
  }
  // Nothing shows outside the rectangle.
  const Color32 bg = Color32::from_rgb(90, 100, 110);
  const auto px = f.probe(bg);
  const Px back = {90, 100, 110, 255};
  // The rectangle fills columns 40 to 139 and rows 30 to 79, so these are the nearest pixels
  // outside it on the four sides.
  for (auto [x, y] : {std::pair{39u, 50u}, {140u, 50u}, {90u, 29u}, {90u, 80u}})
    EXPECT_EQ(px.at(x, y), back) << x << "," << y;
  // Without this, the checks above would also pass if nothing had been painted.
  EXPECT_NE(px.at(90, 55), back);

  for (ui::Rect bad : {ui::Rect{{40, 30}, {40, 80}}, ui::Rect{{40, 30}, {140, 30}},
                       ui::Rect{{40, kNaN}, {140, 80}}}) {
    f.step([&](ui::Ui& ui) { AnalysisPanel::paint_glass(glass_style(tint, 0), ui.painter(), bad); });
    EXPECT_TRUE(f.shapes().empty());
  }
}

// The rectangle passed in is the inside of the well. The frame reaches 2 points beyond it and the
// lip 3.3 points below, so a caller has to leave that room: here 30..90 by 20..60 gives a frame of
// 28..92 by 18..62.
TEST(AnalysisPanel, WellReachesOutsideItsRectangle) {
  StudioFrame f({120.0f, 100.0f});
  const Color32 fill = rgb_hex(0x272431);
  f.step([&](ui::Ui& ui) {
    AnalysisPanel::paint_well(ui.painter(), {{30.0f, 20.0f}, {90.0f, 60.0f}}, fill);
  });
  const Color32 bg = Color32::from_rgb(128, 128, 128);
  const auto px = f.probe(bg);
  const Px frame = {0x0D, 0x10, 0x13, 255};
  const Px back = {128, 128, 128, 255};
  // 2 points of dark frame on every side; the light lip only from 2 to 3.3 below.
  for (auto [x, y] : {std::pair{28u, 40u}, {29u, 40u}, {90u, 40u}, {91u, 40u}, {60u, 18u},
                      {60u, 19u}, {60u, 60u}, {60u, 61u}})
    EXPECT_EQ(px.at(x, y), frame) << x << "," << y;
  // Row 62 is the first below the frame and lies wholly in the lip, which ends at 63.3; row 64 is
  // past it and must be background again.
  EXPECT_GT(px.at(60, 62)[0], 128);  // the lip, lighter than the background
  EXPECT_EQ(px.at(60, 64), back);
  EXPECT_EQ(px.at(27, 40), back);
  EXPECT_EQ(px.at(60, 17), back);
  // Inside: the fill, under a dark inner outline.
  EXPECT_EQ(px.at(60, 40), (Px{fill.r, fill.g, fill.b, 255}));
  EXPECT_LT(px.at(30, 40)[2], fill.b);
}

TEST(AnalysisPanel, GroovesAndGapRules) {
  StudioFrame f;
  f.step([&](ui::Ui& ui) { AnalysisPanel::paint_groove(ui.painter(), 10.0f, 50.0f, 20.0f); });
  auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 2u);
  // A groove at y = 20 is two touching 1-point lines: the dark one fills the row above y, the
  // light one the row below.
  EXPECT_EQ(lines[0].a, (ui::Vec2{10.0f, 19.5f}));
  EXPECT_EQ(lines[0].stroke.color, black_at(168));
  EXPECT_EQ(lines[1].b, (ui::Vec2{50.0f, 20.5f}));
  EXPECT_EQ(lines[1].stroke.color, white_at(35));
  for (auto [x0, x1, y] : {std::tuple{10.0f, 10.0f, 5.0f}, {30.0f, 10.0f, 5.0f},
                           {0.0f, 10.0f, kNaN}, {0.0f, 10.0f, kInf}}) {
    f.step([&](ui::Ui& ui) { AnalysisPanel::paint_groove(ui.painter(), x0, x1, y); });
    EXPECT_TRUE(f.shapes().empty());
  }

  struct Case {
    float width;
    bool full;
    float left_end, right_end;  // of the two segments, from the centre at x = 100
  };
  // The segments start 15 points either side of the centre. At width 100 a full one is 100 / 2 -
  // 15 = 35 long, and the short form is half that, 17.5. At width 20 the sum is 10 - 15 = -5,
  // which is held at 0.
  const Case cases[] = {{100.0f, true, 50.0f, 150.0f},
                        {100.0f, false, 67.5f, 132.5f},
                        {20.0f, true, 85.0f, 115.0f}};  // half = 0: zero-length segments
  for (const Case& c : cases) {
    const ui::Rect r{{100.0f - c.width / 2, 10.0f}, {100.0f + c.width / 2, 30.0f}};
    f.step([&](ui::Ui& ui) {
      AnalysisPanel::paint_gap_rule(ui.painter(), r, c.full, rgb_hex(0x89DBDC));
    });
    lines = f.shapes_of<ui::LineSegmentShape>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].a, (ui::Vec2{85.0f, 20.0f}));
    EXPECT_FLOAT_EQ(lines[0].b.x, c.left_end) << c.width;
    EXPECT_EQ(lines[1].a, (ui::Vec2{115.0f, 20.0f}));
    EXPECT_FLOAT_EQ(lines[1].b.x, c.right_end) << c.width;
    EXPECT_EQ(lines[1].stroke, (ui::Stroke{1.0f, rgb_hex(0x89DBDC)}));
  }
}

TEST(SegmentGlyph, LitSegmentsByCharacter) {
  struct Case {
    std::uint32_t code;
    std::uint8_t mask;
  };
  // Bit 6 is the middle segment: '0' lacks just that bit of the 0x7F of '8', and '-' lights it
  // alone. '+' has the same mask because its upright is painted separately. 0x660 is the
  // Arabic-Indic zero: digits outside ASCII stay dark.
  const Case masks[] = {{'8', 0x7F}, {'0', 0x3F}, {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F},
                        {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D}, {'7', 0x07}, {'9', 0x6F},
                        {'-', 0x40}, {'+', 0x40}, {'.', 0}, {',', 0}, {'/', 0},
                        {'A', 0}, {'*', 0}, {':', 0}, {0x660, 0}};
  for (const Case& c : masks) EXPECT_EQ(segment_mask(c.code), c.mask) << c.code;

  StudioFrame f({120.0f, 120.0f});
  const Color32 green = Color32::from_rgb(80, 250, 120);
  for (std::uint32_t code : {'8', 'A', '.', '+'}) {
    f.step([&](ui::Ui& ui) { paint_segment_glyph(ui.painter(), 60.0f, 60.0f, 20.0f, code, green); });
    const auto hexagons = f.shapes_of<ui::PathShape>();
    const auto strokes = f.shapes_of<ui::LineSegmentShape>();
    ASSERT_EQ(hexagons.size(), 7u);
    std::size_t lit = 0;
    for (const auto& h : hexagons) {
      EXPECT_EQ(h.points.size(), 6u);
      EXPECT_TRUE(h.closed);
      if (h.fill == green) ++lit;
      else EXPECT_EQ(h.fill, fade_linear(green, 0.09f));
    }
    // A lit segment adds one glow stroke and '+' also its bar: 7 strokes for '8', 1 + 1 for '+',
    // none for 'A' and '.'.
    const std::size_t want = code == '8' ? 7 : code == '+' ? 1 : 0;
    EXPECT_EQ(lit, want) << code;
    EXPECT_EQ(strokes.size(), want + (code == '+' ? 1 : 0)) << code;  // glows, bar
    if (code == '+') {
      // The middle segment's glow, then the bar: 0.92 u tall, 0.15 u wide.
      EXPECT_EQ(strokes[0].stroke, (ui::Stroke{8.0f, fade_linear(green, 0.13f)}));
      // With u = 20 the bar is 0.92 * 20 = 18.4 tall, so it reaches 9.2 either side of y = 60.
      EXPECT_EQ(strokes[1].a, (ui::Vec2{60.0f, 50.8f}));
      EXPECT_EQ(strokes[1].b, (ui::Vec2{60.0f, 69.2f}));
      EXPECT_FLOAT_EQ(strokes[1].stroke.width, 3.0f);
      // Probe (a fresh frame, which sends every texture): the lit middle and bar
      // against a dim upper segment.
      StudioFrame g({120.0f, 120.0f});
      g.step([&](ui::Ui& ui) { paint_segment_glyph(ui.painter(), 60.0f, 60.0f, 20.0f, '+', green); });
      const auto px = g.probe(Color32::black());
      EXPECT_EQ(px.at(60, 60)[1], 250);  // middle centre, lit
      EXPECT_GT(px.at(60, 55)[1], 200);  // on the bar above it
      // Top segment centre (leaning +1.2), dim: 9 % of the colour in linear light.
      EXPECT_NEAR(px.at(61, 40)[1], fade_linear(green, 0.09f).g, 1);
      // The check above takes its expected value from fade_linear itself; this fixed limit makes
      // sure that the result is dim beside the lit 250.
      EXPECT_LT(px.at(61, 40)[1], 100);
    }
  }
  f.step([&](ui::Ui& ui) { paint_segment_glyph(ui.painter(), kNaN, 60.0f, 20.0f, '8', green); });
  EXPECT_TRUE(f.shapes().empty());
}

TEST(AnalysisGeometry, LanesColumnsAndHits) {
  const ui::Rect r{{10.0f, 100.0f}, {110.0f, 300.0f}};
  // In a height of 200 from y = 100 the lanes lie at 0.155, 0.48 and 0.845, that is 100 + 31, 100
  // + 96 and 100 + 169. A lane number past 2 gets the last lane.
  const std::pair<unsigned, float> lanes[] = {{0, 131.0f}, {1, 196.0f}, {2, 269.0f}, {9, 269.0f}};
  for (auto [lane, y] : lanes) EXPECT_FLOAT_EQ(lane_y(r, lane), y) << lane;
  struct Column {
    unsigned column, count;
    float x;
  };
  // Four columns in 100 points are 25 wide, so the first centre is 10 + 12.5 and the last 10 + 75
  // + 12.5. A count of 0 gives the same middle as a count of 1 instead of a division by zero.
  const Column columns[] = {{0, 4, 22.5f}, {3, 4, 97.5f}, {0, 0, 60.0f}, {0, 1, 60.0f}};
  for (const Column& c : columns) EXPECT_FLOAT_EQ(column_centre_x(r, c.column, c.count), c.x);
  struct Hit {
    ui::Rect rect;
    float x, y;
    bool enabled, hit;
  };
  // Points on the edges count as hits, but a rectangle without width is missed even by a point on
  // it, and so is everything when a coordinate is NaN.
  const Hit hits[] = {{r, 10.0f, 100.0f, true, true},   {r, 110.0f, 300.0f, true, true},
                      {r, 60.0f, 200.0f, false, false}, {r, 110.1f, 200.0f, true, false},
                      {{{5, 5}, {5, 9}}, 5.0f, 6.0f, true, false},
                      {r, kNaN, 200.0f, true, false}};
  for (const Hit& h : hits) EXPECT_EQ(hit_inclusive(h.rect, h.x, h.y, h.enabled), h.hit) << h.x;
}

TEST(GradientRect, RoundedCornersKeepTheColourAlongTheGradient) {
  StudioFrame f;
  const Color32 red = Color32::from_rgb(255, 0, 0), blue = Color32::from_rgb(0, 0, 255);
  const std::vector<GradientStop> stops = {{0.0f, red}, {1.0f, blue}};
  const ui::Rect rect{{10.0f, 20.0f}, {50.0f, 120.0f}};
  const auto mesh = [&](float radius) {
    f.step([&](ui::Ui& ui) { paint_gradient_rect(ui.painter(), rect, false, stops, radius); });
    const auto m = f.shape_meshes();
    return m.size() == 1 ? *m[0] : ui::Mesh{};
  };
  // No radius (or a broken one): the square form.
  for (const float r : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(mesh(r).vertices.size(), 4u) << r;
  const ui::Mesh round = mesh(6.0f);
  ASSERT_GT(round.vertices.size(), 4u);
  for (std::size_t i = 0; i + 1 < round.vertices.size(); i += 2) {
    const auto& a = round.vertices[i];
    const auto& b = round.vertices[i + 1];
    EXPECT_EQ(a.pos.y, b.pos.y);
    EXPECT_EQ(a.color, b.color);
    // Each row's colour is the square form's at that height, and rows stay inside the arc.
    const float t = (a.pos.y - rect.min.y) / rect.height();
    // Channels are whole numbers, so rounding can move one by 0.5; the rest of the tolerance is
    // for float error.
    EXPECT_NEAR(a.color.r, 255.0f * (1.0f - t), 0.51f);
    EXPECT_NEAR(a.color.b, 255.0f * t, 0.51f);
    const float edge = std::min(a.pos.y - rect.min.y, rect.max.y - a.pos.y);
    // dy is how far the row reaches into the corner. On the top edge dy = 6 and x = 10 + 6 - 0 =
    // 16; from 6 points down dy = 0 and x = 10 + 6 - 6 = 10, the straight side.
    const float dy = std::max(6.0f - edge, 0.0f);
    EXPECT_NEAR(a.pos.x, 10.0f + 6.0f - std::sqrt(36.0f - dy * dy), 1e-4f);
    EXPECT_NEAR(b.pos.x, 50.0f - (a.pos.x - 10.0f), 1e-4f);
  }
  EXPECT_EQ(round.vertices.front().pos, (ui::Vec2{16.0f, 20.0f}));  // the corner's tip
  // Row 8, counted from 0, is where the arc meets the straight side; a corner cut into more steps
  // would still be on the arc here.
  EXPECT_EQ(round.vertices[2 * 8].pos.x, 10.0f);                    // the arc's end
  // A radius beyond half the width is clamped to it.
  EXPECT_EQ(mesh(500.0f).vertices.front().pos, (ui::Vec2{30.0f, 20.0f}));
}

}  // namespace
}  // namespace ostrel::studio
