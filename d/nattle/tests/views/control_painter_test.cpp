/*
 * Paints single controls into a recorder or a harness and checks the resulting shapes: how many
 * there are, where they sit and which colours they carry. No pixels are read. The painting tests
 * fill a ControlDescriptor for the look and a ControlState for box, value and highlight, then pass
 * both to the painter; the expected numbers are worked out by hand or come from a second
 * recording. The tests share no mutable state, so they can run in any order.
 */
#include "nattle/views/control_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ostrel/studio/instrument/faces.h"
#include "recorded_glyph.h"
#include "ui/harness.h"
#include "views/controls/dials.h"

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

// Calls paint_level_ring directly, so the counts hold the ring's own shapes and nothing else. The
// value stays at 0.5; only the level, the enabled flag and the highlight vary.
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
  // A full ring is a level of 15, so 7.5 lights half of it and 40 is held at the end. A level that
  // is not a number draws the same two tracks as zero.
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
  // Paths are recorded in paint order, with the tracks first and the line last, at index 3. The
  // count is asserted first because reading paths[3] of a shorter list would be out of range.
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
  // The 100 by 80 box has a base of 64, which each parameter scales by its own factor: 64 x 0.68 =
  // 43.52 for Hold. The floor of 16 applies to the base, not to the result, so the narrow box ends
  // at 16 x 0.82 = 13.12.
  const Case cases[] = {
      {mb::kThreshold, box, 64 * 0.95f},
      {mb::kCeiling, box, 64 * 0.95f},
      {mb::kHold, box, 64 * 0.68f},
      {mb::kBass, box, 64 * 0.82f},
      {mb::kBass, {{0, 0}, {20, 90}}, 16 * 0.82f},  // at least 16 before the factor
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(dial_size(c.box, c.param), c.size) << c.param;

  // The mark is a fraction of the travel. A parameter without one answers an empty optional, which
  // is not the same as a mark at 0.
  ASSERT_TRUE(studio_dial_mark(mb::kAmount).has_value());
  EXPECT_FLOAT_EQ(*studio_dial_mark(mb::kAmount), 2.0f / 3.0f);
  EXPECT_FALSE(studio_dial_mark(mb::kInput).has_value());

  // A Global control gets a fixed colour whatever its descriptor carries; once the same descriptor
  // moves to Image, its own colour counts again.
  ControlDescriptor global;
  global.section = mb::MixSection::Global;
  global.section_colour = kLevel;
  EXPECT_EQ(control_section_colour(global), ui::Color32::from_rgb(0xFF, 0xED, 0xCF));
  global.section = mb::MixSection::Image;
  EXPECT_EQ(control_section_colour(global), kLevel);
}

// The value band of a fader: its rectangles in the fill colour at 12 %.
std::vector<ui::Rect> fader_bands(unsigned param, bool highlighted, std::optional<float> from,
                                  std::size_t* dots = nullptr) {
  ControlDescriptor d;
  d.style = kFaderStyle;
  d.section = mb::MixSection::Limit;
  d.level = {ui::Color32::from_rgb(100, 0, 200), 0.0f, param};
  ControlState state;
  state.box = {{50, 20}, {90, 138}};  // 118 high: a travel of 100 (92 for Gain)
  state.value = 0.75f;
  // An empty secondary starts the band at value 0, the bottom of the travel; otherwise the band
  // starts at the given value.
  state.secondary = from;
  state.highlighted = highlighted;
  // Shapes are picked out by exact colour, so the tint is worked out here as the painter does it:
  // Gain uses the level colour as it is, other parameters go 28 % towards white. A tint changed in
  // the painter alone would make the list come back empty.
  ui::Color32 fill = d.level.colour;
  if (param != mb::kGain) fill = fill.lerp_to(ui::Color32::white(), 0.28f);
  std::vector<ui::Rect> out;
  ui::ContextOptions options;
  options.keep_shapes = true;
  ui::Harness h({200, 200}, options);
  h.step([&](ui::Ui& ui) { paint_control(d, ui.painter(), state, kWellPalette, nullptr); });
  for (const ui::ClippedShape& c : h.ctx().last_shapes()) {
    if (const auto* r = std::get_if<ui::RectShape>(&c.shape); r && r->fill == fill.multiply(0.12f))
      out.push_back(r->rect);
    // The dot is a disc of radius 19 at 23 % of the fill. The count is added to *dots, so the
    // caller must start it at zero; with a null pointer discs are not counted.
    if (const auto* disc = std::get_if<ui::CircleShape>(&c.shape);
        dots && disc && disc->fill == fill.multiply(0.23f) && disc->radius == 19.0f)
      ++*dots;
  }
  return out;
}

TEST(NattleControlPainter, FaderBandsRunFromTheStartToTheValue) {
  // Centre y 79: value v sits at 79 + (0.5 - v) x travel.
  const auto plain = fader_bands(mb::kCeiling, false, std::nullopt);
  ASSERT_EQ(plain.size(), 1u);
  // Value 0.75 puts the top at 79 - 0.25 x 100 = 54, and the start at 0 puts the bottom at 79 + 50
  // = 129. Since y grows downwards, a larger value has a smaller y.
  EXPECT_EQ(plain[0], (ui::Rect{{59.5f, 79.0f - 25.0f}, {76.5f, 79.0f + 50.0f}}));
  const auto from_half = fader_bands(mb::kCeiling, false, 0.5f);
  ASSERT_EQ(from_half.size(), 1u);
  EXPECT_EQ(from_half[0].max.y, 79.0f);
  // Gain shows its band and dot only while highlighted, over its shorter travel.
  EXPECT_TRUE(fader_bands(mb::kGain, false, std::nullopt).empty());
  std::size_t dots = 0;
  const auto gain = fader_bands(mb::kGain, true, std::nullopt, &dots);
  ASSERT_EQ(gain.size(), 1u);
  // The travel of 92 gives 0.25 x 92 = 23 above the centre, where the longer travel would give 25.
  EXPECT_EQ(gain[0].min.y, 79.0f - 23.0f);
  EXPECT_EQ(dots, 1u);
}

// A knob-type control wears the hardware knob face: the cap of its kind, the scale, a
// mark at its origin and, in use, the arc from there; Amount's the fine scale with its
// default marked.
TEST(NattleControlPainter, DialsWearTheHardwareKnobFace) {
  const ostrel::studio::FaceColours colours{ui::Color32::from_rgb(170, 170, 180), kLevel};
  struct Case {
    unsigned param;
    std::uint8_t style;
    float value;
    bool highlighted;
  };
  const Case cases[] = {{mb::kBass, 2, 0.7f, false},  // across 0: marked at 0 dB
                        {mb::kThreshold, 9, 0.2f, true},
                        {mb::kHold, 17, 0.5f, false}};  // a finish beyond the caps: no cap
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    ControlDescriptor d;
    d.style = c.style;
    d.section = mb::MixSection::Dynamics;
    d.skin = {colours.scale, colours.accent, colours.scale, c.style};
    d.level = {kLevel, 0.0f, c.param};
    d.arc_on = true;
    ControlState state;
    state.box = {{20, 20}, {120, 110}};
    state.value = c.value;
    state.highlighted = c.highlighted;
    const auto drawn = testing::record(
        [&](const ui::Painter& p) { paint_control(d, p, state, kWellPalette, nullptr); });
    // The expected face is built from dial_size for the diameter and arc_origin for the start of
    // the arc, with 8 more points on each side. Comparing two recordings ties the control to the
    // shared face without listing coordinates, so a change inside paint_hardware_knob itself
    // passes here.
    const float size = dial_size(state.box, c.param);
    ostrel::studio::ControlFace face;
    face.reference = arc_origin(c.param);
    face.rect = ui::Rect{state.box.center(), state.box.center()}.expand(0.5f * size + 8.0f);
    face.value = c.value;
    face.active = c.highlighted;
    const auto want = testing::record(
        [&](const ui::Painter& p) { paint_hardware_knob(p, face, c.style, colours, false, 0.0f); });
    ASSERT_EQ(drawn.lines.size(), want.lines.size());
    for (std::size_t i = 0; i < want.lines.size(); ++i) {
      EXPECT_EQ(drawn.lines[i].a, want.lines[i].a) << i;
      EXPECT_EQ(drawn.lines[i].b, want.lines[i].b) << i;
    }
    // A highlighted control has its disc under the face.
    const std::size_t disc = c.highlighted ? 1 : 0;
    ASSERT_EQ(drawn.circles.size(), want.circles.size() + disc);
    // The disc is painted first, so it takes index 0 and shifts the face's own circles by one.
    for (std::size_t i = 0; i < want.circles.size(); ++i)
      EXPECT_EQ(drawn.circles[i + disc].center, want.circles[i].center) << i;
    EXPECT_EQ(drawn.paths.size(), want.paths.size()) << "the value arc";
    EXPECT_EQ(drawn.meshes.size(), want.meshes.size()) << "the cap";
  }

  // Amount, a global dial 84 points across: 31 ticks (every 5th major) and its mark at
  // 100 of 150.
  ControlDescriptor amount;
  amount.section = mb::MixSection::Global;
  amount.level = {kLevel, 0.0f, mb::kAmount};
  ControlState state;
  state.box = {{0, 0}, {90, 120}};
  // The value is kept away from the mark at 2/3, so a mark that followed the value would show up
  // in the angle below.
  state.value = 0.4f;
  const auto face = testing::record(
      [&](const ui::Painter& p) { paint_control(amount, p, state, kWellPalette, nullptr); });
  // Stroke width tells the lines apart: the 7 majors (ticks 0, 5, up to 30) are 1.45 wide, the
  // other 24 ticks 0.84 and the mark 1.85.
  const auto width = [&](float w) {
    return std::count_if(face.lines.begin(), face.lines.end(),
                         [&](const ui::LineSegmentShape& l) { return l.stroke.width == w; });
  };
  EXPECT_EQ(width(1.45f), 7);
  EXPECT_EQ(width(0.84f), 24);
  ASSERT_EQ(width(1.85f), 1);
  const auto mark =
      std::find_if(face.lines.begin(), face.lines.end(),
                   [](const ui::LineSegmentShape& l) { return l.stroke.width == 1.85f; });
  const ui::Vec2 centre = state.box.center();
  EXPECT_NEAR(std::atan2(mark->b.y - mark->a.y, mark->b.x - mark->a.x),
              ostrel::studio::knob_angle(2.0f / 3.0f), 1e-4f);
  // The angle above is the direction from a to b, which matches the knob angle only when the mark
  // runs outwards; this confirms that b is the outer end.
  EXPECT_GT(std::hypot(mark->b.x - centre.x, mark->b.y - centre.y),
            std::hypot(mark->a.x - centre.x, mark->a.y - centre.y));
}

TEST(NattleControlPainter, GlyphTilesNeedAFace) {
  const mb::Patch patch = mb::Patch::default_patch();
  EditorPalette palette{};
  palette.fill(ui::Color32::from_rgb(90, 90, 90));
  // Section and parameter are passed separately so that the same Bass glyph can be painted under
  // two sections; a difference in the shape count is then due to the section alone.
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
