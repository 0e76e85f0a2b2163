// The tape reels display: packs by transport state, the size limits, winding rings, the
// metal ring mesh and the level lamps.

#include "ostrel/studio/instrument/reels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/tape/motion.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

const Color32 kAccent = Color32::from_rgb(240, 150, 60);

TEST(TapeReels, PacksByTransportState) {
  struct Case {
    double position;
    std::optional<double> duration;  // nothing: not loaded
    float supply, take_up;
  };
  const Case cases[] = {{0.0, 60.0, 0.92f, 0.36f},
                        {60.0, 60.0, 0.36f, 0.92f},
                        {90.0, 60.0, 0.36f, 0.92f},  // past the end: the end
                        {-5.0, 60.0, 0.92f, 0.36f},  // negative: 0
                        {std::numeric_limits<double>::quiet_NaN(), 60.0, 0.92f, 0.36f},
                        {10.0, std::nullopt, 0.69856995f, 0.69856995f},
                        {10.0, 0.0, 0.69856995f, 0.69856995f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(reel_pack(c.position, c.duration, true).radius, c.supply, 1e-6f) << c.position;
    EXPECT_NEAR(reel_pack(c.position, c.duration, false).radius, c.take_up, 1e-6f) << c.position;
  }
  const double expected =
      std::fmod(-2.0 * 10.0 / 0.7 / 1.3971399357258385, 2.0 * std::numbers::pi) +
      2.0 * std::numbers::pi;
  EXPECT_NEAR(reel_pack(10.0, std::nullopt, true).angle, expected, 1e-5);
  EXPECT_NEAR(reel_pack(10.0, std::nullopt, false).angle, expected, 1e-5);
}

std::size_t count_fill(const StudioFrame& f, Color32 fill) {
  std::size_t n = 0;
  for (const auto& r : f.shapes_of<ui::RectShape>()) n += r.fill == fill;
  return n;
}

TEST(TapeReels, SizesRingsAndLamps) {
  StudioFrame f({400.0f, 300.0f});
  auto reels = [&](ui::Rect r, TapeReelState state = {}, float upper = 0.0f, float lower = 0.0f) {
    f.step([&](ui::Ui& ui) { paint_tape_reels(state, ui.painter(), r, kAccent, upper, lower); });
  };
  reels({{0, 0}, {47.9f, 100}});
  EXPECT_TRUE(f.shapes().empty());
  reels({{0, 0}, {100, 31.4f}});
  EXPECT_TRUE(f.shapes().empty());
  reels({{0, 0}, {std::numeric_limits<float>::infinity(), 100}});
  EXPECT_TRUE(f.shapes().empty());
  reels({{0, 0}, {48, 40}});
  EXPECT_FALSE(f.shapes().empty());
  for (const auto& s : f.shapes()) EXPECT_EQ(s.clip_rect, (ui::Rect{{0, 0}, {48, 40}}));

  // Unit s = width / 4.36 here: 17.4 has no lamps (head block 21.9 wide), 17.5 has them.
  const Color32 off = rgb_hex(0x32261D);
  reels({{0, 0}, {4.36f * 17.4f, 200}});
  EXPECT_EQ(count_fill(f, off), 0u);
  reels({{0, 0}, {4.36f * 17.5f, 200}});
  EXPECT_EQ(count_fill(f, off), 10u);  // two rows of 5

  // n = 5: a level of exactly 2/5 lights lamps 0 and 1 only; NaN lights none.
  reels({{0, 0}, {4.36f * 17.5f, 200}}, {}, 0.4f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(count_fill(f, off), 8u);
  EXPECT_EQ(count_fill(f, scale_color(kAccent, 0.095f)), 2u);
  EXPECT_EQ(count_fill(f, mix(kAccent, rgb_hex(0xFFF1BD), 0.68f)), 1u);  // lamp 0

  // A full supply pack shows rings 1..10, an empty take-up pack none.
  auto rings = [&] {
    std::size_t n = 0;
    for (const auto& c : f.shapes_of<ui::CircleShape>())
      n += c.stroke.width == 0.72f && c.stroke.color == rgb_hex(0x311F19);
    return n;
  };
  const ui::Rect big{{0, 0}, {300, 200}};
  reels(big, {true, 120.0, 0.0});
  EXPECT_EQ(rings(), 10u);
  reels(big, {true, 120.0, 120.0});
  EXPECT_EQ(rings(), 10u);  // now on the take-up reel
  reels(big, {false, 0.0, 0.0});
  EXPECT_EQ(rings(), 2u * 6u);  // half-wound: 0.699 passes rings 1..6

  // Each reel's metal ring: 85 steps of four vertices, three bands of two triangles.
  std::size_t rings_found = 0;
  for (const ui::Mesh* m : f.shape_meshes())
    if (m->vertices.size() == 340u) {
      ++rings_found;
      EXPECT_EQ(m->indices.size(), 84u * 18u);
      EXPECT_EQ(m->vertices[0].color, rgb_hex(0x323338));
      EXPECT_EQ(m->vertices[3].color, rgb_hex(0x606870));
    }
  EXPECT_EQ(rings_found, 2u);
  // The accent stripe on spoke 0 of each reel: 0.088 s wide.
  std::size_t stripes = 0;
  for (const auto& l : f.shapes_of<ui::LineSegmentShape>()) stripes += l.stroke.color == kAccent;
  EXPECT_EQ(stripes, 2u);
}

}  // namespace
}  // namespace ostrel::studio
