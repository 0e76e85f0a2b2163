// The loudness history: window placement, decimation and smoothing, run splits and live
// dots, the hover marker and the pointer-to-entry mapping.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/loudness_graph.h"
#include "ostrel/studio/analysis/panel.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const LoudnessGraph kGraph{{{20.0f, 10.0f}, {420.0f, 150.0f}}, rgb_hex(0x5A6470), rgb_hex(0x3FD0C0),
                           rgb_hex(0xF0B040)};

struct Painted {
  std::vector<ui::PathShape> paths;  // trace glows and lines (dashes left out)
  std::vector<ui::CircleShape> circles;
  std::vector<ui::LineSegmentShape> lines;
  std::vector<const ui::Mesh*> meshes;
  std::size_t shapes = 0;
};
Painted paint(StudioFrame& f, const LoudnessGraph& g, const std::vector<LoudnessEntry>& h,
              float reference, std::optional<std::size_t> hover = std::nullopt) {
  f.step([&](ui::Ui& ui) { LoudnessGraph::paint(g, ui.painter(), h, reference, hover); });
  Painted p{{}, f.shapes_of<ui::CircleShape>(), f.shapes_of<ui::LineSegmentShape>(), f.shape_meshes(),
            f.shapes().size()};
  for (const auto& s : f.shapes_of<ui::PathShape>())
    if (s.stroke.color != g.grid) p.paths.push_back(s);
  return p;
}
// The trace lines (not the glows) of one colour.
std::vector<ui::PathShape> lines_of(const Painted& p, Color32 c) {
  std::vector<ui::PathShape> out;
  for (const auto& s : p.paths)
    if (s.stroke.color == c) out.push_back(s);
  return out;
}

float x_of(std::size_t i, std::size_t count) {
  return 420.0f - static_cast<float>(count - 1 - i) * 400.0f / static_cast<float>(count - 1);
}

TEST(LoudnessGraph, ReferenceWindowAndGrid) {
  StudioFrame f({500.0f, 200.0f});
  struct Case {
    float reference, centre;
  };
  const Case cases[] = {{-100.0f, -18.0f}, {kNaN, -18.0f}, {-150.0f, -18.0f}, {5.0f, 0.0f},
                        {-70.0f, -60.0f},  {-23.0f, -23.0f}};
  for (const Case& c : cases) {
    const std::vector<LoudnessEntry> h{{c.centre + 6.0f, c.centre - 8.0f}, {c.centre, 200.0f}};
    paint(f, kGraph, h, c.reference);
    const auto dashes = f.shapes_of<ui::PathShape>();
    ASSERT_GT(dashes.size(), 30u) << c.reference;  // 3-point dashes over 400 points
    EXPECT_EQ(dashes[0].stroke, (ui::Stroke{1.0f, kGraph.grid}));
    EXPECT_NEAR(dashes[0].points[0].y, 150.0f - 140.0f * 8.0f / 14.0f, 1e-3f) << c.reference;
    // The momentary trace runs from the top edge (t + 6) to the reference level.
    const auto m = lines_of(paint(f, kGraph, h, c.reference), kGraph.momentary);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m[0].points[0].y, 10.0f, 1e-3f);
    EXPECT_NEAR(m[0].points[1].y, 150.0f - 80.0f, 1e-3f);
  }
  const Painted p = paint(f, kGraph, {}, -18.0f);
  ASSERT_EQ(p.lines.size(), 9u);
  EXPECT_EQ(p.lines[4].stroke.color, scale_color(kGraph.grid, 0.54f));
  EXPECT_EQ(p.lines[3].stroke.color, scale_color(kGraph.grid, 0.26f));
  EXPECT_FLOAT_EQ(p.lines[1].a.x, 70.0f);
  EXPECT_TRUE(p.paths.empty() && p.circles.empty());
  // Too small, or not finite: nothing.
  for (ui::Rect r : {ui::Rect{{0, 0}, {7.9f, 100}}, ui::Rect{{0, 0}, {100, 7.9f}},
                     ui::Rect{{kNaN, 0}, {100, 100}}}) {
    LoudnessGraph g = kGraph;
    g.rect = r;
    EXPECT_EQ(paint(f, g, {{-20.0f, -20.0f}}, -18.0f).shapes, 0u);
  }
}

TEST(LoudnessGraph, DecimatesAndSmoothsLongHistories) {
  StudioFrame f({500.0f, 200.0f});
  std::vector<LoudnessEntry> h(1000);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = {-25.0f + 0.01f * i, -20.0f};
  const Painted p = paint(f, kGraph, h, -18.0f);
  const auto m = lines_of(p, kGraph.momentary);
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0].points.size(), 500u);  // J = 2: entries 1, 3, ..., 999
  for (std::size_t j = 0; j < 500; ++j) EXPECT_NEAR(m[0].points[j].x, x_of(2 * j + 1, 1000), 1e-3f);
  const auto y = [](float v) { return 150.0f - std::clamp((v + 18.0f + 8.0f) / 14.0f, 0.0f, 1.0f) * 140.0f; };
  // V = 3: a linear ramp keeps its value inside; at the newest entry the window is cut
  // to 996..999 (weights 1..4), so the smoothed value lags by 0.01.
  EXPECT_NEAR(m[0].points[250].y, y(-25.0f + 5.01f), 1e-3f);
  EXPECT_NEAR(m[0].points[499].y, y(-25.0f + 9.98f), 1e-3f);
  // At the oldest sample (entry 1) the window is cut to 0..4 (weights 3, 4, 3, 2, 1).
  EXPECT_NEAR(m[0].points[0].y, y(-25.0f + 0.01f * 20.0f / 13.0f), 1e-3f);
  // One filled mesh for the momentary trace, brightening to the right.
  ASSERT_EQ(p.meshes.size(), 1u);
  EXPECT_EQ(p.meshes[0]->vertices.size(), 1000u);
  EXPECT_LT(p.meshes[0]->vertices[0].color.a, p.meshes[0]->vertices[998].color.a);
  EXPECT_EQ(p.meshes[0]->vertices[1].color, scale_color(kGraph.momentary, 0.012f));
  EXPECT_FLOAT_EQ(p.meshes[0]->vertices[1].pos.y, 150.0f);
  // Widths: glow and line, filled (1.5) and not (1.24).
  ASSERT_EQ(p.paths.size(), 4u);
  EXPECT_FLOAT_EQ(p.paths[0].stroke.width, 5.1f);
  EXPECT_FLOAT_EQ(p.paths[1].stroke.width, 1.5f);
  EXPECT_FLOAT_EQ(p.paths[2].stroke.width, 1.24f + 3.6f);
  EXPECT_FLOAT_EQ(p.paths[3].stroke.width, 1.24f);
  // 100,000 entries still give one point per 250 entries.
  std::vector<LoudnessEntry> big(100000, LoudnessEntry{-20.0f, -20.0f});
  EXPECT_EQ(lines_of(paint(f, kGraph, big, -18.0f), kGraph.short_term)[0].points.size(), 400u);
}

TEST(LoudnessGraph, GapsSplitRunsAndOnlyTheNewestRunIsLive) {
  StudioFrame f({500.0f, 200.0f});
  std::vector<LoudnessEntry> h(50, LoudnessEntry{-20.0f, -19.0f});
  for (std::size_t i = 20; i < 25; ++i) h[i].momentary = i % 2 ? -100.0f : kNaN;
  Painted p = paint(f, kGraph, h, -18.0f);
  const auto m = lines_of(p, kGraph.momentary);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].points.size(), 20u);
  EXPECT_EQ(m[1].points.size(), 25u);
  EXPECT_EQ(p.meshes.size(), 2u);
  ASSERT_EQ(p.circles.size(), 4u);  // two live dots, each a halo and a core
  EXPECT_FLOAT_EQ(p.circles[0].center.x, 420.0f);
  EXPECT_EQ(p.circles[0].fill, scale_color(kGraph.momentary, 0.18f));
  EXPECT_EQ(p.circles[1].fill, mix_colors(kGraph.momentary, Color32::white(), 0.22f));
  EXPECT_FLOAT_EQ(p.circles[1].radius, 1.95f);
  // The gap at the end: the last run stops short of the edge and has no dot.
  h[49].momentary = -120.0f;
  p = paint(f, kGraph, h, -18.0f);
  EXPECT_EQ(p.circles.size(), 2u);
  EXPECT_EQ(p.circles[0].fill, scale_color(kGraph.short_term, 0.18f));
  // One entry: only the dots, on the right edge; a value above the window on the top edge.
  p = paint(f, kGraph, {{0.0f, -30.0f}}, -18.0f);
  EXPECT_TRUE(p.paths.empty());
  ASSERT_EQ(p.circles.size(), 4u);
  EXPECT_FLOAT_EQ(p.circles[0].center.x, 420.0f);
  EXPECT_FLOAT_EQ(p.circles[0].center.y, 10.0f);
  EXPECT_FLOAT_EQ(p.circles[2].center.y, 150.0f);
}

TEST(LoudnessGraph, HoverMarksRawValuesOfValidTraces) {
  StudioFrame f({500.0f, 200.0f});
  std::vector<LoudnessEntry> h(40, LoudnessEntry{-20.0f, -19.0f});
  h[10] = {-120.0f, -10.0f};
  Painted p = paint(f, kGraph, h, -18.0f, 10);
  std::vector<ui::CircleShape> marks;
  for (const auto& c : p.circles)
    if (c.radius == 3.0f) marks.push_back(c);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].fill, kGraph.short_term);
  EXPECT_NEAR(marks[0].center.x, x_of(10, 40), 1e-3f);
  EXPECT_NEAR(marks[0].center.y, 10.0f, 1e-3f);  // -10 LUFS: above the window, on the top edge
  EXPECT_EQ(p.lines.back().stroke.color, scale_color(kGraph.short_term, 0.45f));
  h[10].momentary = -21.0f;
  p = paint(f, kGraph, h, -18.0f, 10);
  EXPECT_EQ(p.lines.size(), 11u);
  p = paint(f, kGraph, h, -18.0f, 40);  // past the end
  EXPECT_EQ(p.lines.size(), 9u);
}

TEST(LoudnessGraph, IndexAtPointer) {
  struct Case {
    float x, y;
    std::size_t count;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {20.0f, 50.0f, 100, 0},         {420.0f, 50.0f, 100, 99},      {220.0f, 10.0f, 101, 50},
      {22.0f, 150.0f, 101, 1},        {21.0f, 50.0f, 101, 0},        {19.9f, 50.0f, 100, std::nullopt},
      {100.0f, 150.1f, 100, std::nullopt}, {100.0f, 50.0f, 0, std::nullopt},
      {kNaN, 50.0f, 10, std::nullopt}, {300.0f, 50.0f, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoudnessGraph::index_at(kGraph, c.x, c.y, c.count), c.index) << c.x << " " << c.count;
  // Halves round away from zero: half-way between two entries is the second.
  EXPECT_EQ(LoudnessGraph::index_at(kGraph, 220.0f, 50.0f, 2), 1u);
  LoudnessGraph empty = kGraph;
  empty.rect = {{20, 10}, {20, 150}};
  EXPECT_EQ(LoudnessGraph::index_at(empty, 20.0f, 50.0f, 10), std::nullopt);
}

}  // namespace
}  // namespace ostrel::studio
