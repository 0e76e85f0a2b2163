// The vector scope's graticule by size, its scale (finite frames only), the dots' frame
// limit and fading, and the trail's overlapping windows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/vector_scope.h"
#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const Color32 kGrid = rgb_hex(0x44505A);
const Color32 kSecondary = rgb_hex(0x6A7BFF);
const Color32 kPrimary = rgb_hex(0x7CF2C8);

std::vector<StereoFrame> sine(std::size_t n, float gain_l, float gain_r) {
  std::vector<StereoFrame> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float s = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 64.0f);
    out[i] = {gain_l * s, gain_r * s};
  }
  return out;
}

struct Painted {
  std::vector<ui::CircleShape> circles;
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::PathShape> paths;
  std::vector<const ui::Mesh*> meshes;
};
Painted paint(StudioFrame& f, const VectorScope& s, ui::Rect r) {
  f.step([&](ui::Ui& ui) { VectorScope::paint(s, ui.painter(), r); });
  return {f.shapes_of<ui::CircleShape>(), f.shapes_of<ui::LineSegmentShape>(),
          f.shapes_of<ui::PathShape>(), f.shape_meshes()};
}

TEST(VectorScope, GraticuleBySize) {
  StudioFrame f({400.0f, 400.0f});
  const VectorScope empty{{}, {}, kGrid, kSecondary, kPrimary, false};
  struct Case {
    ui::Rect rect;
    std::size_t rings, lines;  // rings without the centre dot
  };
  const Case cases[] = {{{{0, 0}, {26, 200}}, 0, 0},   {{{0, 0}, {28, 200}}, 2, 4},
                        {{{0, 0}, {164, 200}}, 2, 4},  {{{0, 0}, {166, 200}}, 4, 4 + 64},
                        {{{kNaN, 0}, {100, 100}}, 0, 0}};
  for (const Case& c : cases) {
    const Painted p = paint(f, empty, c.rect);
    if (c.rings == 0) {
      EXPECT_TRUE(f.shapes().empty()) << c.rect.width();
      continue;
    }
    ASSERT_EQ(p.circles.size(), c.rings + 1) << c.rect.width();
    EXPECT_EQ(p.lines.size(), c.lines) << c.rect.width();
    EXPECT_EQ(p.circles[c.rings - 1].stroke.color, kGrid);  // the outer ring
    EXPECT_EQ(p.circles[0].stroke.color, scale_color(kGrid, 0.6f));
    EXPECT_FLOAT_EQ(p.circles.back().radius, 1.7f);
    EXPECT_EQ(p.circles.back().fill, kPrimary);
    EXPECT_TRUE(p.meshes.empty());  // silence: graticule and centre dot only
  }
}

TEST(VectorScope, ScaleDotsAndLimits) {
  StudioFrame f({400.0f, 400.0f});
  const ui::Rect rect{{0, 0}, {204, 204}};  // r = 100, centre (102, 102)
  // A full-scale mono sine stands on the vertical axis and reaches 0.96 r.
  std::vector<StereoFrame> mono = sine(64, 1.0f, 1.0f);
  VectorScope s{{}, mono, kGrid, kSecondary, kPrimary, false};
  Painted p = paint(f, s, rect);
  ASSERT_EQ(p.meshes.size(), 2u);  // halo and dots
  float top = 1e9f, bottom = -1e9f;
  for (const ui::Vertex& v : p.meshes[1]->vertices) {
    top = std::min(top, v.pos.y);
    bottom = std::max(bottom, v.pos.y);
    EXPECT_EQ(v.color, scale_color(kPrimary, 0.53f));
  }
  EXPECT_NEAR(top, 102.0f - 96.0f - 1.05f, 1e-3f);
  EXPECT_NEAR(bottom, 102.0f + 96.0f + 1.05f, 1e-3f);
  EXPECT_NEAR(p.meshes[1]->vertices[0].pos.x + 1.05f, 102.0f, 1e-3f);  // frame 0 is silent: skipped
  // One broken frame changes neither the scale nor any point.
  mono[5] = {kNaN, 0.3f};
  p = paint(f, s, rect);
  for (const ui::Vertex& v : p.meshes[1]->vertices) ASSERT_TRUE(v.pos.is_finite());
  EXPECT_EQ(p.meshes[1]->vertices.size(), 4u * (64 - 1 - 1));  // the silent first frame, the NaN
  // Quiet signals are scaled as if 0.05 were the loudest.
  const auto quiet = sine(64, 0.01f, 0.01f);
  s.primary = quiet;
  p = paint(f, s, rect);
  top = 1e9f;
  for (const ui::Vertex& v : p.meshes[1]->vertices) top = std::min(top, v.pos.y);
  EXPECT_NEAR(top, 102.0f - 96.0f * 0.01f / 0.05f - 1.05f, 1e-3f);
  // 5,000 frames draw 2,048; with fade the first is the brightest.
  std::vector<StereoFrame> many(5000, StereoFrame{0.2f, 0.5f});
  s = {{}, many, kGrid, kSecondary, kPrimary, true};
  f.step([&](ui::Ui& ui) { paint_vector_dots(ui.painter(), many, 50, 50, 10, kPrimary, 2, true); });
  ASSERT_EQ(f.shape_meshes().size(), 1u);
  const ui::Mesh& dots = *f.shape_meshes()[0];
  EXPECT_EQ(dots.vertices.size(), 4u * 2048);
  EXPECT_EQ(dots.vertices[0].color, kPrimary);
  EXPECT_EQ(dots.vertices.back().color, scale_color(kPrimary, 0.14f + 0.86f / 2048.0f));
  // Side to the right, mid upward.
  EXPECT_NEAR(dots.vertices[0].pos.x, 50.0f + 1.5f - 1.0f, 1e-4f);
  EXPECT_NEAR(dots.vertices[0].pos.y, 50.0f - 3.5f - 1.0f, 1e-4f);
  // Only silent or broken frames: no mesh at all.
  const std::vector<StereoFrame> dead{{0, 0}, {kNaN, 1}};
  f.step([&](ui::Ui& ui) { paint_vector_dots(ui.painter(), dead, 50, 50, 10, kPrimary, 2, true); });
  EXPECT_TRUE(f.shapes().empty());
}

TEST(VectorScope, TrailWindows) {
  StudioFrame f({400.0f, 400.0f});
  const auto frames = sine(100, 0.5f, -0.2f);
  f.step([&](ui::Ui& ui) { paint_vector_trail(ui.painter(), frames, 100, 100, 50, kPrimary, 1.0f); });
  const auto paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 6u);  // glow and line per window
  const auto point = [&](std::size_t i) {
    const StereoFrame q = frames[i];
    return ui::Vec2{100.0f + (q.right - q.left) * 0.5f * 50.0f, 100.0f - (q.left + q.right) * 0.5f * 50.0f};
  };
  struct Window {
    std::size_t begin, end;
  };
  const Window windows[] = {{52, 100}, {5, 53}, {0, 6}};
  for (int w = 0; w < 3; ++w) {
    const ui::PathShape& glow = paths[2 * w];
    const ui::PathShape& line = paths[2 * w + 1];
    ASSERT_EQ(line.points.size(), windows[w].end - windows[w].begin) << w;
    EXPECT_EQ(line.points.front(), point(windows[w].begin));
    EXPECT_EQ(line.points.back(), point(windows[w].end - 1));
    const float m = 1.0f - static_cast<float>(windows[w].begin) / 100.0f;
    EXPECT_EQ(glow.stroke, (ui::Stroke{5.0f, scale_color(kPrimary, 0.052f * m)}));
    EXPECT_EQ(line.stroke.color, scale_color(mix(kPrimary, Color32::white(), 0.28f * m), 0.47f * m));
  }
  // A broken frame drops its window; a silent one draws nothing; one frame is no trail.
  auto broken = frames;
  broken[70] = {kNaN, 0.0f};
  f.step([&](ui::Ui& ui) { paint_vector_trail(ui.painter(), broken, 100, 100, 50, kPrimary, 1.0f); });
  EXPECT_EQ(f.shapes_of<ui::PathShape>().size(), 4u);
  const std::vector<StereoFrame> silent(100);
  f.step([&](ui::Ui& ui) { paint_vector_trail(ui.painter(), silent, 100, 100, 50, kPrimary, 1.0f); });
  EXPECT_TRUE(f.shapes().empty());
  f.step([&](ui::Ui& ui) { paint_vector_trail(ui.painter(), std::span(frames).first(1), 100, 100, 50, kPrimary, 1.0f); });
  EXPECT_TRUE(f.shapes().empty());
}

}  // namespace
}  // namespace ostrel::studio
