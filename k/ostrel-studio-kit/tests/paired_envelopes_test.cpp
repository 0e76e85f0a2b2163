// The paired envelopes: columns from the series, shared scaling, strengths by selection
// and playhead, the playhead's marks and the guard against tiny rectangles.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/paired.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Both rectangles are 50 high, with centre lines at y 35 and 95, the numbers the tests below count
// from.
const PairedEnvelopes kDisplay{{{10.0f, 10.0f}, {260.0f, 60.0f}},   // A: 250 x 50
                               {{10.0f, 70.0f}, {260.0f, 120.0f}},  // B
                               Color32::from_rgb(60, 200, 240),
                               Color32::from_rgb(240, 120, 60),
                               Color32::from_rgb(100, 100, 100)};

std::vector<float> ramp(std::size_t n, float step = 1.0f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = step * static_cast<float>(i);
  return v;
}

struct Painted {
  // These are pointers, unlike the copied lines and paths, so the tests read them before they
  // paint the next frame.
  std::vector<const ui::Mesh*> meshes;
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::PathShape> paths;
};
Painted paint(StudioFrame& f, const PairedEnvelopes& d, const std::vector<float>& a,
              const std::vector<float>& b, std::size_t selected, bool show, float playhead) {
  f.step([&](ui::Ui& ui) { d.paint(ui.painter(), a, b, selected, show, playhead); });
  return {f.shape_meshes(), f.shapes_of<ui::LineSegmentShape>(), f.shapes_of<ui::PathShape>()};
}

TEST(PairedEnvelopes, ColumnsTakeTheLargestValueOfTheirRange) {
  StudioFrame f({300.0f, 140.0f});
  struct Case {
    std::size_t values, columns, per_column;
  };
  // There is at most one column per point of width. 1000 values share 250 columns, 100 values get
  // one each, and with 251 values the last column takes two.
  for (const Case c : {Case{1000, 250, 4}, Case{100, 100, 1}, Case{251, 250, 0}}) {
    const std::vector<float> a = ramp(c.values);
    const Painted p = paint(f, kDisplay, a, {}, 0, false, 0.0f);
    ASSERT_EQ(p.meshes.size(), 1u);  // B has no values
    const ui::Mesh& m = *p.meshes[0];
    // Each column has three vertices, its top first and its bottom third, and neighbouring columns
    // are joined by four triangles, hence 12 indices per step.
    ASSERT_EQ(m.vertices.size(), 3 * c.columns) << c.values;
    EXPECT_EQ(m.indices.size(), 12 * (c.columns - 1));
    const float norm = static_cast<float>(c.values - 1);
    for (std::size_t k : {std::size_t{0}, c.columns / 2, c.columns - 1}) {
      // The ramp rises, so the largest value of a column is its last one. For 1000 values, column
      // 0 covers 0 to 3 and gives index 1 * 1000 / 250 - 1 = 3.
      const std::size_t last = (k + 1) * c.values / c.columns - 1;
      // The largest value reaches 0.48 of the height to either side: 24 of 50 points, which leaves
      // 1 point free at each edge.
      const float h = static_cast<float>(last) / norm * 50.0f * 0.48f;
      EXPECT_NEAR(m.vertices[3 * k].pos.y, 35.0f - h, 1e-3f) << k;
      EXPECT_NEAR(m.vertices[3 * k + 2].pos.y, 35.0f + h, 1e-3f) << k;
      // Dividing by columns - 1 puts the first column on the left edge and the last on the right
      // edge.
      EXPECT_NEAR(m.vertices[3 * k].pos.x,
                  10.0f + 250.0f * static_cast<float>(k) / static_cast<float>(c.columns - 1), 1e-3f);
    }
  }
}

TEST(PairedEnvelopes, SharedNormAndIgnoredValues) {
  StudioFrame f({300.0f, 140.0f});
  // B's 2.0 scales A's 1.0 to half height; NaN and infinity count for nothing.
  Painted p = paint(f, kDisplay, {1.0f, kNaN, 1.0f}, {2.0f, std::numeric_limits<float>::infinity()}, 0,
                    false, 0.0f);
  ASSERT_EQ(p.meshes.size(), 2u);
  // 1.0 / 2.0 * 24 = 12 points above A's centre line, while B's largest value gets the full 24.
  EXPECT_NEAR(p.meshes[0]->vertices[0].pos.y, 35.0f - 12.0f, 1e-3f);
  EXPECT_NEAR(p.meshes[1]->vertices[0].pos.y, 95.0f - 24.0f, 1e-3f);
  EXPECT_NEAR(p.meshes[0]->vertices[3].pos.y, 35.0f, 1e-3f);  // the NaN's column
  // All silent: norm 0.1, both envelopes flat on their centre lines.
  p = paint(f, kDisplay, {0.0f, -1.0f}, {0.0f, 0.0f}, 0, false, 0.0f);
  for (const auto& path : p.paths)
    for (const ui::Vec2 pt : path.points) EXPECT_TRUE(pt.y == 35.0f || pt.y == 95.0f);
  // A single value draws the centre line only.
  p = paint(f, kDisplay, {1.0f}, {}, 0, false, 0.0f);
  // An envelope needs two columns to span a surface.
  EXPECT_TRUE(p.meshes.empty());
}

TEST(PairedEnvelopes, StrengthsSelectionAndPlayhead) {
  StudioFrame f({300.0f, 140.0f});
  const std::vector<float> a(1000, 1.0f), b(1000, 1.0f);
  struct Case {
    std::size_t selected;
    bool show;
    float playhead;
    float strength_a, strength_b;  // of the first column
    bool playhead_drawn;
  };
  // The unselected envelope has 0.6 of the strength, and an index such as 7 dims both. The base is
  // 0.82, or 0.8 once the playhead is drawn, which takes the show flag and a position that is a
  // number within 0..1.
  const Case cases[] = {
      {0, true, 1.5f, 0.82f, 0.6f * 0.82f, false},
      {0, true, kNaN, 0.82f, 0.6f * 0.82f, false},
      {0, false, 0.5f, 0.82f, 0.6f * 0.82f, false},
      {1, false, 0.5f, 0.6f * 0.82f, 0.82f, false},
      {1, true, 0.5f, 0.6f * 0.8f, 0.8f, true},
      {7, true, 0.9f, 0.6f * 0.8f, 0.6f * 0.8f, true},
  };
  for (const Case& c : cases) {
    const Painted p = paint(f, kDisplay, a, b, c.selected, c.show, c.playhead);
    ASSERT_EQ(p.meshes.size(), 2u);
    // The first column lies too far from each playhead for the glow to reach it, so its plain
    // colour can be compared.
    EXPECT_EQ(p.meshes[0]->vertices[0].color, scale_color(kDisplay.colour_a, 0.99f * c.strength_a))
        << c.selected << " " << c.playhead;
    EXPECT_EQ(p.meshes[1]->vertices[0].color.a,
              scale_color(kDisplay.colour_b, 0.99f * c.strength_b).a);
    // Grid (8 divisions: 9 lines) and two centre lines, then four playhead lines.
    ASSERT_EQ(p.lines.size(), c.playhead_drawn ? 15u : 11u);
    const float sa = c.selected == 0 ? 1.0f : 0.6f;
    EXPECT_EQ(p.lines[9].stroke.color, scale_color(kDisplay.colour_a, 0.3f * sa));
    if (!c.playhead_drawn) continue;
    // For the playhead's marks, any index other than 0 counts as B, so the case with 7 expects
    // them on B.
    const ui::Rect sel = c.selected == 0 ? kDisplay.rect_a : kDisplay.rect_b;
    const Color32 marked = c.selected == 0 ? kDisplay.colour_a : kDisplay.colour_b;
    const float x = 10.0f + c.playhead * 250.0f;
    EXPECT_EQ(p.lines[11].a, (ui::Vec2{x, 10.0f}));
    // The line crosses both rectangles and the gap between them, from A's top to B's bottom.
    EXPECT_EQ(p.lines[11].b, (ui::Vec2{x, 120.0f}));
    EXPECT_EQ(p.lines[12].stroke.color, mix_colors(marked, Color32::white(), 0.58f));
    EXPECT_EQ(p.lines[14].a.y, sel.min.y);
    EXPECT_EQ(p.lines[14].b.y, sel.max.y);
    const auto triangles = f.shapes_of<ui::PathShape>();
    ASSERT_GE(triangles.size(), 2u);
    // The two triangles are the last paths painted; their tips point 5 points inwards from the top
    // and bottom of the selected rectangle.
    EXPECT_FLOAT_EQ(triangles[triangles.size() - 2].points[2].y, sel.min.y + 5.0f);
    EXPECT_FLOAT_EQ(triangles.back().points[2].y, sel.max.y - 5.0f);
  }
  // The glow lights the column at the playhead.
  const Painted p = paint(f, kDisplay, a, b, 0, true, 0.5f);
  const std::size_t k = 124;  // f = 124 / 249, just before the playhead
  const float fk = 124.0f / 249.0f;
  // The glow falls off as a square and ends 1/13 of the width from the playhead. Here the distance
  // is 0.002, so g is about 0.974 squared, or 0.95, and the column is mixed about 0.59 towards
  // white.
  const float g = (1.0f - (0.5f - fk) * 13.0f) * (1.0f - (0.5f - fk) * 13.0f);
  const Color32 lit = mix_colors(mix_colors(kDisplay.colour_a, kDisplay.colour_b, 0.18f * fk),
                                 Color32::white(), 0.62f * g);
  // The glow changes the colour but not the strength, which stays at 0.8.
  EXPECT_EQ(p.meshes[0]->vertices[3 * k].color, scale_color(lit, 0.99f * 0.8f));
}

TEST(PairedEnvelopes, GridAndTinyRectangles) {
  StudioFrame f({700.0f, 140.0f});
  PairedEnvelopes wide = kDisplay;
  wide.rect_b = {{300.0f, 10.0f}, {560.0f, 60.0f}};  // union 550 wide: 16 divisions
  Painted p = paint(f, wide, {}, {}, 0, false, 0.0f);
  // The grid and both centre lines are drawn even when neither series has values.
  ASSERT_EQ(p.lines.size(), 17u + 2u);
  for (int j = 0; j <= 16; ++j)
    EXPECT_EQ(p.lines[j].stroke.color, scale_color(wide.grid, j % 4 == 0 ? 0.65f : 0.24f)) << j;
  PairedEnvelopes tiny = kDisplay;
  // B is only 1.9 points high. That is enough to stop the whole display, although A has its full
  // size and both series have values.
  tiny.rect_b = {{10.0f, 70.0f}, {260.0f, 71.9f}};
  paint(f, tiny, ramp(10), ramp(10), 0, true, 0.5f);
  EXPECT_TRUE(f.shapes().empty());
}

}  // namespace
}  // namespace ostrel::studio
