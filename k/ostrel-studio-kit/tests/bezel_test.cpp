// The circuit-board bezel: derived sizes, what appears at which size, its half-turn
// symmetry, transparent traces, and the pad and via recipes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/bezel.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

const BezelColours kColours{rgb_hex(0x04604A), rgb_hex(0x62EDA4)};

std::size_t rims(const StudioFrame& f, float width) {
  std::size_t n = 0;
  for (const auto& r : f.shapes_of<ui::RectShape>())
    if (r.fill == rgb_hex(0x0A2019) && std::fabs(r.rect.width() - width) < 1e-3f) ++n;
  return n;
}

std::vector<ui::PathShape> traces(const StudioFrame& f) {
  std::vector<ui::PathShape> out;
  for (const auto& p : f.shapes_of<ui::PathShape>())
    if (!p.closed) out.push_back(p);
  return out;
}

TEST(CircuitBezel, SizesAndDecoration) {
  StudioFrame f({400.0f, 300.0f});
  std::optional<ui::Rect> content;
  auto bezel = [&](ui::Rect r, BezelColours colours = kColours) {
    f.step([&](ui::Ui& ui) { content = paint_circuit_bezel(colours, ui.painter(), r); });
  };
  const ui::Rect big{{50.0f, 50.0f}, {350.0f, 250.0f}};
  bezel(big);
  ASSERT_TRUE(content);
  // bx = 22, by = 18: window 256 x 164, content 244 x 152.
  EXPECT_EQ(*content, (ui::Rect{{78.0f, 74.0f}, {322.0f, 226.0f}}));
  EXPECT_EQ(rims(f, 0.4f * 22.0f + 1.3f), 14u);   // 7 side rows a side
  EXPECT_EQ(rims(f, 2.75f + 1.3f), 18u);          // 9 pins top and bottom
  for (const auto& s : f.shapes()) EXPECT_TRUE(big.contains(s.clip_rect.min) && big.contains(s.clip_rect.max));
  // Every trace has its twin turned half about the centre.
  const auto all = traces(f);
  ASSERT_FALSE(all.empty());
  const ui::Vec2 c = big.center();
  for (const auto& t : all) {
    bool twin = false;
    for (const auto& u : all) {
      if (u.points.size() != t.points.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < t.points.size() && same; ++k) {
        const ui::Vec2 m = c * 2.0f - t.points[k];
        same = std::fabs(m.x - u.points[k].x) < 1e-3f && std::fabs(m.y - u.points[k].y) < 1e-3f;
      }
      twin |= same;
    }
    EXPECT_TRUE(twin) << t.points[0].x << "," << t.points[0].y;
    EXPECT_GT(t.stroke.width, 0.0f);
  }

  // Smaller: fewer rows and pins.
  bezel({{0.0f, 0.0f}, {120.0f, 120.0f}});  // bx = 12: window 96 x 96.5
  ASSERT_TRUE(content);
  EXPECT_EQ(rims(f, 0.4f * 12.0f + 1.3f), 8u);
  EXPECT_EQ(rims(f, 2.75f + 1.3f), 10u);

  // 105 wide: board and window only, still a content rect.
  bezel({{0.0f, 0.0f}, {105.0f, 200.0f}});
  ASSERT_TRUE(content);
  EXPECT_TRUE(traces(f).empty());
  EXPECT_TRUE(f.shapes_of<ui::CircleShape>().empty());
  EXPECT_EQ(rims(f, 2.75f + 1.3f), 0u);

  for (ui::Rect bad : {ui::Rect{{0, 0}, {43.9f, 100}}, ui::Rect{{0, 0}, {100, 37.9f}},
                       ui::Rect{{0, 0}, {std::numeric_limits<float>::infinity(), 100}}}) {
    bezel(bad);
    EXPECT_FALSE(content);
    EXPECT_TRUE(f.shapes().empty());
  }

  // Copper: the board mixed 0.38 toward #9CF89E, at 0.79; side pins 0.94 wide.
  bezel(big);
  std::size_t pins = 0;
  for (const auto& t : traces(f)) {
    EXPECT_EQ(t.stroke.color, Color32::from_rgba_premultiplied(49, 122, 84, 201));
    pins += t.stroke.width == 0.94f;
  }
  EXPECT_EQ(pins, 14u);
  // A transparent board still draws everything; its copper is still visible.
  bezel(big, {Color32::transparent(), kColours.window});
  EXPECT_EQ(traces(f).size(), all.size());
  EXPECT_EQ(rims(f, 2.75f + 1.3f), 18u);
}

TEST(CircuitBezel, PadsAndVias) {
  StudioFrame f;
  f.step([&](ui::Ui& ui) {
    paint_gold_pad(ui.painter(), 50.0f, 50.0f, 3.0f, 8.0f);   // tall: shine left to right
    paint_gold_pad(ui.painter(), 90.0f, 50.0f, 8.0f, 3.0f);   // wide: top to bottom
    paint_via(ui.painter(), 130.0f, 50.0f, 2.0f);
  });
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_FLOAT_EQ(meshes[0]->vertices[2].pos.x, 48.5f + 0.32f * 3.0f);  // horizontal stops
  EXPECT_FLOAT_EQ(meshes[1]->vertices[2].pos.y, 48.5f + 0.32f * 3.0f);  // vertical stops
  EXPECT_EQ(meshes[0]->vertices[2].color, rgb_hex(0xFFE7A3));
  const auto circles = f.shapes_of<ui::CircleShape>();
  ASSERT_EQ(circles.size(), 4u);
  EXPECT_FLOAT_EQ(circles[0].radius, 3.0f);
  EXPECT_EQ(circles[1].fill, rgb_hex(0xC69855));
  EXPECT_EQ(circles[2].stroke, (ui::Stroke{0.8f, rgb_hex(0xFFE797)}));
  EXPECT_EQ(circles[3].center, (ui::Vec2{130.0f, 50.3f}));
  EXPECT_FLOAT_EQ(circles[3].radius, 1.2f);
}

}  // namespace
}  // namespace ostrel::studio
