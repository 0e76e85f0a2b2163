#include "nattle/views/control_painter.h"

#include <gtest/gtest.h>

#include "recorded_glyph.h"

namespace nattle::views {
namespace {

namespace mb = fx::mixbus;

const ui::Color32 kLevel = ui::Color32::from_rgb(0x39, 0xF0, 0xD6);

ControlDescriptor ring_dial(float level, bool enabled = true) {
  ControlDescriptor d;
  d.style = kLevelRingStyle;
  d.section = mb::MixSection::Contour;
  d.section_colour = ui::Color32::from_rgb(0x4B, 0xAD, 0xFF);
  d.enabled = enabled;
  d.level = {kLevel, level, mb::kBassControl};
  return d;
}

testing::Recorded ring(const ControlDescriptor& d, bool highlighted = false) {
  ControlState state;
  state.box = {{20, 20}, {120, 120}};
  state.value = 0.5f;
  state.highlighted = highlighted;
  return testing::record([&](const ui::Painter& p) { paint_level_ring(d, p, state); });
}

TEST(NattleControlPainter, LevelRingShowsItsLevelOnlyAboveZero) {
  struct Case {
    float level;
    bool highlighted;
    std::size_t paths, circles;
  };
  const Case cases[] = {
      {0.0f, false, 2, 0},   // the two track arcs only
      {0.01f, false, 2, 0},  // 1/1500 of the ring: not shown
      {7.5f, false, 4, 1},   // glow, line and end dot
      {40.0f, true, 4, 2},   // clamped full, the value dot
      {std::nanf(""), false, 2, 0},
  };
  for (const Case& c : cases) {
    const auto shapes = ring(ring_dial(c.level), c.highlighted);
    EXPECT_EQ(shapes.paths.size(), c.paths) << c.level;
    EXPECT_EQ(shapes.circles.size(), c.circles) << c.level;
  }
  // The ring dims while its section is off.
  const auto off = ring(ring_dial(7.5f, false));
  ASSERT_EQ(off.paths.size(), 4u);
  EXPECT_EQ(off.paths[3].stroke.color, ui::Color32::from_rgb(0x6D, 0x57, 0x78));
  EXPECT_EQ(ring(ring_dial(7.5f)).paths[3].stroke.color, kLevel);
  EXPECT_EQ(ring(ring_dial(0.0f)).paths[0].stroke.color, ui::Color32::from_rgb(0x20, 0x10, 0x33));
}

TEST(NattleControlPainter, SizesAndMarksByParameter) {
  const ui::Rect box{{0, 0}, {100, 80}};
  struct Case {
    unsigned param;
    ui::Rect box;
    float size;
  };
  const Case cases[] = {
      {mb::kThreshold, box, 64 * 0.95f},
      {mb::kCeiling, box, 64 * 0.95f},
      {mb::kHold, box, 64 * 0.68f},
      {mb::kBass, box, 64 * 0.82f},
      {mb::kBass, {{0, 0}, {20, 90}}, 16 * 0.82f},  // at least 16 before the factor
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(dial_size(c.box, c.param), c.size) << c.param;

  ASSERT_TRUE(studio_dial_mark(mb::kAmount).has_value());
  EXPECT_FLOAT_EQ(*studio_dial_mark(mb::kAmount), 2.0f / 3.0f);
  EXPECT_FALSE(studio_dial_mark(mb::kInput).has_value());

  ControlDescriptor global;
  global.section = mb::MixSection::Global;
  global.section_colour = kLevel;
  EXPECT_EQ(control_section_colour(global), ui::Color32::from_rgb(0xFF, 0xED, 0xCF));
  global.section = mb::MixSection::Image;
  EXPECT_EQ(control_section_colour(global), kLevel);
}

TEST(NattleControlPainter, GlyphTilesNeedAFace) {
  const mb::Patch patch = mb::Patch::default_patch();
  EditorPalette palette{};
  palette.fill(ui::Color32::from_rgb(90, 90, 90));
  auto tile = [&](mb::MixSection section, unsigned param) {
    ControlDescriptor d;
    d.style = kGlyphTileStyle;
    d.section = section;
    d.level = {kLevel, 0.0f, param};
    ControlState state;
    state.box = {{10, 10}, {130, 90}};
    return testing::record([&](const ui::Painter& p) {
      paint_control(d, p, state, palette, build_parameter_face(param, patch, 48000.0f));
    });
  };
  EXPECT_EQ(tile(mb::MixSection::Global, mb::kInput).total, 0u);
  const auto tone = tile(mb::MixSection::Tone, mb::kBass);
  const auto dynamics = tile(mb::MixSection::Dynamics, mb::kBass);
  EXPECT_GT(tone.total, 0u);
  EXPECT_GT(dynamics.total, tone.total);  // the well under the glyph
}

}  // namespace
}  // namespace nattle::views
