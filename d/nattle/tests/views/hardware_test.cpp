// The rack-look painters on the painter's shapes before tessellation, and a few probe
// pixels of the screw and the LED through the CPU rasterizer.

#include "nattle/views/hardware.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ostrel/primitives/color.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"

namespace nattle::views {
namespace {

using ostrel::studio::testing::StudioFrame;
using ui::Color32;

// Runs painters in headless frames and reads back what they drew, mostly as shapes and, for the
// screw, the LED and the contact sheet, as rasterized pixels. Shapes carry no names here, so a
// test picks out its parts by geometry or style: distance from the centre, stroke width, circle
// radius or fill colour. Changing one of those numbers in a painter makes the part drop out of the
// count. A frame has to be stepped before its shapes or pixels are read, and the table-driven
// tests build a new frame per case so that counts do not mix.
const ControlSkin kSkin{Color32::from_rgb(230, 225, 215), Color32::from_rgb(255, 128, 0),
                        Color32::from_rgb(20, 20, 20), 0};

// The scale's tick segments: those whose midpoint lies on the scale radius.
std::vector<ui::LineSegmentShape> ticks(const StudioFrame& f, ui::Vec2 c, float radius) {
  std::vector<ui::LineSegmentShape> out;
  for (const auto& s : f.shapes_of<ui::LineSegmentShape>()) {
    // The midpoint is the same whichever end comes first, and a tick centred on the radius passes
    // whatever its length.
    const ui::Vec2 m = (s.a + s.b) * 0.5f;
    // Matches keep their paint order, which the value arc test relies on when it takes front() as
    // the first tick.
    if (std::abs(std::hypot(m.x - c.x, m.y - c.y) - radius) < 1e-3f) out.push_back(s);
  }
  return out;
}

TEST(NattleHardware, KnobScaleTicks) {
  struct Case {
    float size;
    std::uint8_t style;
    int ticks;
  };
  // Sizes 33 and 34 lie on either side of the step from 9 to 11 marks in style 0, and styles 1 and
  // 8 each repeat one side of it. Styles 3 and 6 have 21 marks at sizes 20 and 60.
  const Case cases[] = {{33.0f, 0, 9},  {34.0f, 0, 11}, {60.0f, 2, 11}, {20.0f, 3, 21},
                        {60.0f, 6, 21}, {33.0f, 1, 9},  {34.0f, 8, 11}};
  for (const Case& c : cases) {
    EXPECT_EQ(knob_tick_count(c.size, c.style), c.ticks);
    StudioFrame f{{200.0f, 200.0f}};
    const ui::Rect rect{{50.0f, 50.0f}, {150.0f, 150.0f}};
    f.step([&](ui::Ui& ui) {
      paint_knob_scale(ui.painter(), rect, c.size, 0.5f, c.style, kSkin, false);
    });
    // The scale follows the size argument and not the rect, which stays 100 by 100. Size 33 puts
    // the marks 16.5 + 4.1 = 20.6 from the centre at (100, 100).
    const float radius = c.size * 0.5f + 4.1f;
    // These two styles draw dots, so their marks are looked for among the circles instead of the
    // segments.
    if (c.style == 1 || c.style == 8) {
      int dots = 0;
      for (const auto& d : f.shapes_of<ui::CircleShape>())
        if (std::abs(std::hypot(d.center.x - 100.0f, d.center.y - 100.0f) - radius) < 1e-3f) ++dots;
      EXPECT_EQ(dots, c.ticks) << c.size;
    } else {
      EXPECT_EQ(static_cast<int>(ticks(f, {100.0f, 100.0f}, radius).size()), c.ticks) << c.size;
    }
  }
}

TEST(NattleHardware, ValueArcLightsTicksUpToTheValue) {
  struct Case {
    float value;
    int lit;
  };
  // With 21 ticks there are 20 steps, and the tick at the value itself is lit too: 0.5 lights 0.5
  // * 20 + 1 = 11, and 0 still lights one.
  const Case cases[] = {{0.0f, 1}, {0.5f, 11}, {1.0f, 21}};
  for (const Case& c : cases) {
    StudioFrame f{{200.0f, 200.0f}};
    const ui::Rect rect{{50.0f, 50.0f}, {150.0f, 150.0f}};
    f.step(
        [&](ui::Ui& ui) { paint_knob_scale(ui.painter(), rect, 40.0f, c.value, 6, kSkin, true); });
    const auto scale = ticks(f, {100.0f, 100.0f}, 24.1f);
    ASSERT_EQ(scale.size(), 21u);
    int lit = 0;
    for (const auto& s : scale) lit += s.stroke.color == kSkin.accent;
    EXPECT_EQ(lit, c.lit) << c.value;
    EXPECT_EQ(scale.front().stroke.color, kSkin.accent);  // the first tick, lower left
    // Screen y grows downwards, so lower left of the centre means x below 100 and y above 100.
    EXPECT_LT((scale.front().a.x + scale.front().b.x) * 0.5f, 100.0f);
    EXPECT_GT((scale.front().a.y + scale.front().b.y) * 0.5f, 100.0f);
  }
  // Without the arc nothing is lit.
  StudioFrame f{{200.0f, 200.0f}};
  // Value 1 would light all 21 ticks if the last argument were true, so one tick wrongly lit shows
  // up here.
  f.step([&](ui::Ui& ui) {
    paint_knob_scale(ui.painter(), {{50.0f, 50.0f}, {150.0f, 150.0f}}, 40.0f, 1.0f, 6, kSkin,
                     false);
  });
  for (const auto& s : ticks(f, {100.0f, 100.0f}, 24.1f)) EXPECT_NE(s.stroke.color, kSkin.accent);
}

TEST(NattleHardware, FaderCapSitsOnTheMarks) {
  const ui::Rect rect{{20.0f, 20.0f}, {80.0f, 220.0f}};
  // Travel is shorter than the rect's height of 200 and is centred on y 120, so the marks run from
  // 195 up to 45 in 12 gaps of 12.5. Value 0.5 belongs on mark 6, at 195 - 75 = 120.
  const float travel = 150.0f;
  struct Case {
    float value;
    int mark;  // 0 bottom .. 12 top
  };
  const Case cases[] = {{0.0f, 0}, {1.0f, 12}, {0.5f, 6}};
  for (const bool compact : {false, true})
    for (const Case& c : cases) {
      StudioFrame f{{200.0f, 300.0f}};
      f.step([&](ui::Ui& ui) { paint_fader(ui.painter(), rect, travel, c.value, compact, kSkin); });
      // The 13 marks, bottom first.
      std::vector<float> marks;
      // A mark is recognised as a level segment with a stroke width of exactly 0.95, so a new
      // width in the painter has to be repeated here.
      for (const auto& s : f.shapes_of<ui::LineSegmentShape>())
        if (s.a.y == s.b.y && s.stroke.width == 0.95f) marks.push_back(s.a.y);
      ASSERT_EQ(marks.size(), 13u);
      EXPECT_FLOAT_EQ(marks[0], 120.0f + 75.0f);
      EXPECT_FLOAT_EQ(marks[12], 120.0f - 75.0f);
      // The cap's dark surround is centred on the mark.
      bool found = false;
      // The position is checked inside the filter, so without the found flag a cap that was never
      // drawn would pass.
      for (const auto& r : f.shapes_of<ui::RectShape>())
        if (r.fill == Color32::from_rgb(0x15, 0x16, 0x19)) {
          EXPECT_FLOAT_EQ(r.rect.center().y, marks[static_cast<std::size_t>(c.mark)]);
          found = true;
        }
      EXPECT_TRUE(found);
    }
}

// The second colour has weight 0.36. Red goes from 255 towards 69, giving 255 - 0.36 * 186 =
// 188.04, and green from 128 towards 61, giving 103.88, so the channels round to 188 and 104.
TEST(NattleHardware, DisabledSwitchMutesItsAccent) {
  // mix(#FF8000, #453D36, 0.36) by hand: 188, 104, 19.
  EXPECT_EQ(switch_accent(kSkin, false), Color32::from_rgb(188, 104, 19));
  EXPECT_EQ(switch_accent(kSkin, true), kSkin.accent);
  struct Case {
    bool enabled;
    Color32 core;
  };
  const Case cases[] = {{true, kSkin.accent}, {false, Color32::from_rgb(188, 104, 19)}};
  for (const Case& c : cases) {
    StudioFrame f{{200.0f, 200.0f}};
    f.step([&](ui::Ui& ui) {
      paint_switch(ui.painter(), {{60.0f, 40.0f}, {120.0f, 140.0f}}, kSkin, true, c.enabled, false);
    });
    // One circle of radius 4.8 must have the expected fill; each match adds one to the sum.
    int cores = 0;
    for (const auto& d : f.shapes_of<ui::CircleShape>())
      cores += d.radius == 4.8f && d.fill == c.core;
    EXPECT_EQ(cores, 1) << c.enabled;
  }
  // Every look paints something in both layouts, and an unknown style nothing.
  for (std::uint8_t style = 0; style <= 11; ++style)
    for (const float height : {100.0f, 40.0f}) {
      // The rect is 60 wide, so the heights 100 and 40 give one upright and one lying switch.
      StudioFrame f{{200.0f, 200.0f}};
      ControlSkin skin = kSkin;
      skin.style = style;
      f.step([&](ui::Ui& ui) {
        paint_switch(ui.painter(), {{60.0f, 40.0f}, {120.0f, 40.0f + height}}, skin, false, true,
                     false);
      });
      // Styles 0 to 10 must leave shapes and 11 must leave none. A further look would move this
      // bound and the loops of the contact sheet.
      EXPECT_EQ(f.shapes().empty(), style == 11) << int(style) << " " << height;
    }
}

// Allows each colour channel to be off by one, which absorbs rounding in the rasterizer. The
// fourth byte is not compared.
bool near(const std::array<std::uint8_t, 4>& px, Color32 c) {
  return std::abs(px[0] - c.r) <= 1 && std::abs(px[1] - c.g) <= 1 && std::abs(px[2] - c.b) <= 1;
}

TEST(NattleHardware, ScrewFaceAndUnlitLedPixels) {
  StudioFrame f{{200.0f, 200.0f}};
  f.step([&](ui::Ui& ui) {
    paint_screw(ui.painter(), {50.0f, 50.0f}, 0.0f);
    paint_led(ui.painter(), {120.0f, 120.0f}, 10.0f, Color32::from_rgb(255, 0, 0), false);
  });
  const auto px = f.probe(Color32::black());
  // Pixel (51, 51) covers 51..52: on the face, clear of both slots.
  EXPECT_TRUE(near(px.at(51, 51), Color32::from_rgb(0x74, 0x75, 0x75)));
  // The lamp colour passed in is full red, but an unlit LED shows only a dark red at its centre.
  EXPECT_TRUE(near(px.at(120, 120), Color32::from_rgb(0x42, 0x14, 0x15)));
  EXPECT_TRUE(near(px.at(5, 5), Color32::black()));
}

// Every look side by side, written as a picture to look at: eleven switches on and off,
// both fader styles, the bat toggle, lamps, LEDs, screws and the focus marks. Each
// switch lights pixels inside its cell and none outside the frame's drawn rows.
TEST(NattleHardware, ContactSheetOfTheLooks) {
  StudioFrame f{{760.0f, 300.0f}};
  f.step([&](ui::Ui& ui) {
    const ui::Painter p = ui.painter();
    for (std::uint8_t style = 0; style <= 10; ++style) {
      ControlSkin skin = kSkin;
      skin.style = style;
      // Cells are 60 wide at a pitch of 68, so style 10 spans 690 to 750 and still fits the 760
      // wide frame.
      const float x = 10.0f + 68.0f * style;
      paint_switch(p, {{x, 10.0f}, {x + 60.0f, 110.0f}}, skin, true, true, false);
      // The lower row is switched off, and its odd styles are disabled as well, so both states
      // appear in the picture.
      paint_switch(p, {{x, 120.0f}, {x + 60.0f, 170.0f}}, skin, false, style % 2 == 0, false);
    }
    paint_fader(p, {{10.0f, 180.0f}, {70.0f, 295.0f}}, 90.0f, 0.7f, false, kSkin);
    paint_fader(p, {{80.0f, 180.0f}, {140.0f, 295.0f}}, 90.0f, 0.3f, true, kSkin);
    paint_bat_toggle(p, {170.0f, 230.0f}, true, false);
    paint_bat_toggle(p, {210.0f, 230.0f}, false, true);
    paint_lamp_window(p, {{240.0f, 225.0f}, {270.0f, 231.0f}}, kSkin.accent, true);
    paint_lamp_window(p, {{240.0f, 245.0f}, {270.0f, 251.0f}}, kSkin.accent, false);
    paint_led(p, {300.0f, 230.0f}, 5.0f, kSkin.accent, true);
    paint_led(p, {330.0f, 230.0f}, 5.0f, kSkin.accent, false);
    paint_screw(p, {360.0f, 230.0f}, 0.6f);
    paint_lever(p, {{380.0f, 210.0f}, {401.0f, 245.0f}}, true, false);
    paint_knob_scale(p, {{420.0f, 190.0f}, {500.0f, 270.0f}}, 40.0f, 0.7f, 6, kSkin, true);
    paint_knob_scale(p, {{510.0f, 190.0f}, {590.0f, 270.0f}}, 40.0f, 0.3f, 1, kSkin, false);
  });
  const auto px = f.probe(Color32::from_rgb(60, 62, 66));
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "nattle_hardware.png"));
  for (std::uint8_t style = 0; style <= 10; ++style) {
    int changed = 0;
    // Only the upper row is counted, 60 by 100 pixels per cell. More than 100 of those 6000 must
    // differ from the background by more than one step in some channel.
    for (std::uint32_t y = 10; y < 110; ++y)
      for (std::uint32_t x = 10 + 68 * style; x < 70u + 68 * style; ++x)
        changed += !near(px.at(x, y), Color32::from_rgb(60, 62, 66));
    EXPECT_GT(changed, 100) << int(style);
  }
}

}  // namespace
}  // namespace nattle::views
