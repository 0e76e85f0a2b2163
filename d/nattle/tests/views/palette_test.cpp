// The editor's palette, clock text, clipped labels and segment options, and the shared
// painting routines (padded frame, preset row, bevel), on headless frames with the
// fixed-advance face.

#include "nattle/views/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "nattle/views/painting.h"
#include "ostrel/studio/analysis/panel.h"
#include "support/studio_frame.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;
using ostrel::studio::testing::mono_advance;
using ostrel::studio::testing::StudioFrame;

// Checks every row against both modes, the light theme in the first colour column and the dark
// theme in the second. The rows are written as 0xRRGGBB and go through rgb_hex, so the comparison
// is exact and a shift of one step in one channel fails.
TEST(NattlePalette, ThemeTokensFollowTheStagePalette) {
  ui::Harness h;
  const ostrel::Theme light = build_theme_palette(h.ctx(), false);
  const ostrel::Theme dark = build_theme_palette(h.ctx(), true);
  struct Case {
    const char* token;
    // A pointer to member lets one row read the same field from both themes, so covering another
    // token takes one more row and no new code in the loop.
    ui::Color32 ostrel::Theme::*field;
    std::uint32_t light, dark;
  };
  const Case cases[] = {
      {"background", &ostrel::Theme::background, 0xFAF9F7, 0x090B12},
      {"panel", &ostrel::Theme::surface, 0xF1F0ED, 0x121520},
      {"raised", &ostrel::Theme::raised, 0xE2E1DF, 0x1F2332},
      {"text", &ostrel::Theme::text, 0x1B1C22, 0xF3F2EE},
      {"text_muted", &ostrel::Theme::text_muted, 0x4A4B56, 0xB2B3C1},
      {"border", &ostrel::Theme::border, 0xC8C7C7, 0x33384B},
      {"accent", &ostrel::Theme::accent, 0xBA3F18, 0xFF7445},
      {"accent_strong", &ostrel::Theme::accent_text, 0x97371A, 0xFF7445},
      {"on_accent", &ostrel::Theme::on_accent, 0xFAF9F7, 0x090B12},
      {"accent_soft", &ostrel::Theme::accent_soft, 0xDFD4CF, 0x352B34},
      {"hover", &ostrel::Theme::hover, 0xD1D0CF, 0x313542},
      {"success", &ostrel::Theme::success, 0x00776B, 0x39F0D6},
      // Kept from the kit.
      {"danger", &ostrel::Theme::danger, 0xB91C1C, 0xFA786C},
      {"warning", &ostrel::Theme::warning, 0xA44800, 0xFBBF24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(light.*c.field, rgb_hex(c.light));
    EXPECT_EQ(dark.*c.field, rgb_hex(c.dark));
    // This guards the table as well as the themes: a row given the same colour in both columns
    // would pass the two checks above but fails here. Only danger and warning are exempt.
    if (c.field != &ostrel::Theme::danger && c.field != &ostrel::Theme::warning) {
      EXPECT_NE(light.*c.field, dark.*c.field);
    }
  }
  // The flag is checked apart from the colours, since a theme could carry the right colours and
  // still report the wrong mode.
  EXPECT_TRUE(dark.dark);
  EXPECT_FALSE(light.dark);
}

// An accent is either a colour of its own or an entry of the stage palette, and which one can
// depend on the mode. Dynamics is the literal F9C393 in the dark but entry 7 in the light.
TEST(NattlePalette, AccentsOfSectionsAndParameters) {
  const StagePalette light = stage_palette(false), dark = stage_palette(true);
  EXPECT_TRUE(light.light());
  EXPECT_FALSE(dark.light());
  using fx::mixbus::MixSection;
  EXPECT_EQ(section_accent(dark, MixSection::Dynamics), rgb_hex(0xF9C393));
  EXPECT_EQ(section_accent(light, MixSection::Dynamics), light[7]);
  EXPECT_EQ(section_accent(light, MixSection::Limit), rgb_hex(0x506112));
  EXPECT_EQ(section_accent(dark, MixSection::Global), dark[8]);
  // Own accents win over the section's: Ratio (14) is blue, Threshold (13) Dynamics'.
  EXPECT_EQ(parameter_accent(dark, 14), dark[9]);
  // Parameter 13 has no accent of its own, so it must give the same F9C393 that section_accent
  // gives for Dynamics above.
  EXPECT_EQ(parameter_accent(dark, 13), rgb_hex(0xF9C393));
  EXPECT_EQ(parameter_accent(dark, 29), dark[7]);
  EXPECT_EQ(parameter_accent(light, 0), light[8]);
}

// Digits are cut, never rounded: 59.99 stays at 59.9 instead of turning into 01:00.0, and 65.37 is
// one minute, 5 whole seconds and 3 tenths. Minutes run on past an hour, so 3725 s is 62:05.
// Negative input and NaN give zero. The infinite case is the largest 64-bit count,
// 18446744073709551615: taken as seconds it leaves 15 after the whole minutes, and its last digit
// is the 5 shown as tenths.
TEST(NattleClockText, TruncatesIntoMinutesSecondsAndTenths) {
  struct Case {
    float seconds;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "00:00.0"},
      {59.99f, "00:59.9"},
      {-1.0f, "00:00.0"},
      {65.37f, "01:05.3"},
      {3725.0f, "62:05.0"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00.0"},
      {-std::numeric_limits<float>::infinity(), "00:00.0"},
  };
  // The input is streamed because the expected text alone does not tell the failing row: three of
  // the rows expect 00:00.0.
  for (const Case& c : cases) EXPECT_EQ(format_clock_tenths(c.seconds), c.text) << c.seconds;
  // Past the 64-bit range the count saturates instead of wrapping.
  EXPECT_EQ(format_clock_tenths(std::numeric_limits<float>::infinity()), "307445734561825860:15.5");
}

// Pins the limit from both sides: 169.9 points drop the icons and exactly 170 keep them. The
// labels stay in the narrow form, so a segment never loses its only name.
TEST(NattleSegmentOptions, IconsFrom170Points) {
  const SegmentOption stereo{"Stereo", ostrel::Icon::Headphones},
      mono{"Mono", ostrel::Icon::Speaker};
  const auto narrow = segment_options(stereo, mono, ostrel::Language::English, 169.9f);
  EXPECT_EQ(narrow[0].label, "Stereo");
  EXPECT_EQ(narrow[1].label, "Mono");
  EXPECT_EQ(narrow[0].icon, ostrel::Icon::None);
  EXPECT_EQ(narrow[1].icon, ostrel::Icon::None);
  const auto wide = segment_options(stereo, mono, ostrel::Language::English, 170.0f);
  EXPECT_EQ(wide[0].icon, ostrel::Icon::Headphones);
  EXPECT_EQ(wide[1].icon, ostrel::Icon::Speaker);
  EXPECT_TRUE(wide[0].enabled && wide[1].enabled);
}

// The box is ten advances wide at 12 points and the text has 31 characters, so it must be
// shortened whatever the exact cut. The fixed-advance face is what makes the box width
// predictable.
TEST(NattleClippedLabel, LongTextEndsInAnEllipsisInsideItsRectangle) {
  StudioFrame f;
  const ui::Rect box{{10.0f, 10.0f}, {10.0f + 10.0f * mono_advance(12.0f), 30.0f}};
  f.step([&](ui::Ui& ui) {
    paint_clipped_label(ui, box, {ui::Align::min, ui::Align::center},
                        "A label far longer than its box", 12.0f, ui::Color32::white());
  });
  const auto texts = f.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].text.ends_with("\u2026")) << texts[0].text;
  const auto shapes = f.shapes();
  // The single shape carries the box as its clip, so a glyph reaching past the edge would still
  // not be painted outside. Left alignment keeps the text's start at the box's own x of 10.
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].clip_rect, box);
  EXPECT_FLOAT_EQ(texts[0].pos.x, 10.0f);

  // Right-aligned short text ends on the right edge.
  f.step([&](ui::Ui& ui) {
    paint_clipped_label(ui, box, {ui::Align::max, ui::Align::center}, "ab", 12.0f,
                        ui::Color32::white());
  });
  // One text after two steps shows that the frame's lists hold the last step only, so the long
  // label of the first step cannot be mistaken for this one.
  ASSERT_EQ(f.texts().size(), 1u);
  EXPECT_NEAR(f.texts()[0].pos.x + f.texts()[0].size.x, box.max.x, 1e-3f);

  // A zero-width box shows at most an ellipsis, clipped away.
  const ui::Rect empty{{40.0f, 10.0f}, {40.0f, 30.0f}};
  f.step([&](ui::Ui& ui) {
    paint_clipped_label(ui, empty, {ui::Align::min, ui::Align::center}, "Stereo", 12.0f,
                        ui::Color32::white());
  });
  // The check is on the clip and not on the number of shapes, so painting nothing passes as well
  // as painting an ellipsis that cannot be seen.
  for (const auto& s : f.shapes()) EXPECT_FALSE(s.clip_rect.is_positive());
}

TEST(NattlePainting, PaddedFrameKeepsMarginsAsSignedBytes) {
  struct Case {
    float top, bottom;
    float used_top, used_bottom;
  };
  const Case cases[] = {{200.0f, -300.0f, 127.0f, -128.0f}, {12.7f, 3.2f, 12.0f, 3.0f}};
  for (const Case& c : cases) {
    StudioFrame f;
    ui::Rect inner, outer;
    f.step([&](ui::Ui& ui) {
      // The frame returns its outer rectangle while the content records the inner one, so the
      // differences below are the margins really used. The 22 points at the left do not depend on
      // either argument.
      outer = padded_frame(ui, c.top, c.bottom, [&](ui::Ui& in) {
                inner = in.allocate_space({40.0f, 20.0f});
              }).rect;
    });
    EXPECT_FLOAT_EQ(inner.min.y - outer.min.y, c.used_top) << c.top;
    EXPECT_FLOAT_EQ(outer.max.y - inner.max.y, c.used_bottom) << c.bottom;
    EXPECT_FLOAT_EQ(inner.min.x - outer.min.x, 22.0f);
  }
}

// The two widths show that the badge moves with the row: its centre is at x 25 in a 400-point row
// and at 16.5 in a 210-point one, while y stays at 15.
TEST(NattlePainting, PresetRowAccentAndArtworkStrip) {
  EXPECT_EQ(preset_row_accent(9), rgb_hex(0xAE90E5));
  EXPECT_EQ(preset_row_accent(0), rgb_hex(0x54CEC4));
  struct Case {
    float width;
    float badge_x;
  };
  for (const Case c : {Case{400.0f, 25.0f}, Case{210.0f, 16.5f}}) {
    StudioFrame f{{c.width, 100.0f}};
    f.step([&](ui::Ui& ui) {
      ui.set_clip_rect({{0, 0}, {c.width, 100.0f}});
      ui::Ui row = ui.child({{0, 0}, {c.width, 100.0f}}, ui::Layout::top_down());
      library_preset_row(row, "Warm Glue", "Custom", 9);
    });
    // The checks in the loop run only for a circle of radius 5, so without this flag a row that
    // painted no disc would pass unnoticed.
    bool accent_disc = false;
    for (const auto& circle : f.shapes_of<ui::CircleShape>())
      if (circle.radius == 5.0f) {
        accent_disc = true;
        EXPECT_EQ(circle.fill, rgb_hex(0xAE90E5));
        EXPECT_FLOAT_EQ(circle.center.x, c.badge_x) << c.width;
        EXPECT_FLOAT_EQ(circle.center.y, 15.0f);
      }
    EXPECT_TRUE(accent_disc);
    // Comparing the whole list also fixes the order, name before category, and rules out any
    // further text in the row.
    EXPECT_EQ(f.strings(), (std::vector<std::string>{"Warm Glue", "Custom"}));
  }
}

// One side under 30 points is enough to leave the bevel out, which is why each size is short in
// one direction only. At exactly 30 by 30 it is painted in full, as ten lines.
TEST(NattlePainting, InsetBevelNeedsThirtyPointsBothWays) {
  StudioFrame f;
  for (const ui::Vec2 size : {ui::Vec2{29.9f, 60.0f}, ui::Vec2{60.0f, 29.9f}}) {
    f.step([&](ui::Ui& ui) { inset_bevel(ui.painter(), ui::Rect::from_min_size({5, 5}, size)); });
    EXPECT_TRUE(f.shapes().empty());
  }
  f.step([&](ui::Ui& ui) { inset_bevel(ui.painter(), {{0, 0}, {30, 30}}); });
  const auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].stroke.color, ui::Color32::from_rgba_premultiplied(0, 0, 0, 184));
  // The last line starts half a point inside the bottom edge, 30 - 0.5 = 29.5.
  EXPECT_FLOAT_EQ(lines[9].a.y, 29.5f);
}

}  // namespace
}  // namespace nattle::views
