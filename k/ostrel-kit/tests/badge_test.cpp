// Badges and tag chips: their sizes from the text, the tone colours (an unknown tone is
// neutral), where the text and the pulse go, and the badge's accessibility label.

#include "ostrel/components/badge.h"

#include <gtest/gtest.h>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

// Keeps the colour bytes of c and gives them a new alpha. The bytes are taken as straight ones,
// which holds for opaque colours; a translucent c would be multiplied twice.
Color32 unmultiplied(Color32 c, std::uint8_t alpha) {
  return Color32::from_rgba_unmultiplied(c.r, c.g, c.b, alpha);
}

// The test font gives every character 5.5 points at 11 points and rows 11 high.
TEST(Badge, SizeFollowsTheTextWithAFloorOf20High) {
  // The width is the text plus 14, rounded up, and the height is the rows plus 6 with a floor of
  // 20. One row gives 11 + 6 = 17 and is raised to 20; the floor does not apply to the width, so
  // an empty badge stays 14 wide.
  struct Case {
    const char* text;
    float width, height;
  } cases[] = {
      {"", 14, 20},      // empty: still a pill
      {"OK", 25, 20},    // 11 + 14
      {"New!", 36, 20},  // 22 + 14
      {"A\nB", 20, 28},  // two rows: 22 + 6
      {"3", 20, 20},     // 5.5 + 14, rounded up
  };
  for (const Case& c : cases) {
    KitHarness k;
    ui::Response r;
    k.step([&](ui::Ui& ui) { r = Badge(c.text).show(ui); });
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.text;
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << c.text;
    EXPECT_FALSE(r.sense.interactive());
  }
}

TEST(Badge, ToneColoursFillOutlineAndText) {
  KitHarness k;
  const Theme theme = k.theme();
  struct Case {
    BadgeTone tone;
    Color32 colour;
  } cases[] = {
      {BadgeTone::Neutral, theme.text_muted}, {BadgeTone::Accent, theme.accent_text},
      {BadgeTone::Success, theme.success},    {BadgeTone::Warning, theme.warning},
      {BadgeTone::Danger, theme.danger},      {static_cast<BadgeTone>(7), theme.text_muted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(badge_tone_color(theme, c.tone), c.colour) << int(c.tone);
    k.step([&](ui::Ui& ui) { Badge("Live", c.tone).show(ui); });
    // Paint order matters to the indices: the fill comes first and the outline over it. A count of
    // two also shows that shapes of the previous case's frame are not carried over in the shared
    // harness.
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].fill, unmultiplied(c.colour, 20));
    EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(6));
    // Fill and outline use the tone's own colour at alpha 20 and 44 of 255, while the text takes
    // it at full strength.
    EXPECT_EQ(rects[1].stroke, (ui::Stroke{1.0f, unmultiplied(c.colour, 44)}));
    EXPECT_EQ(rects[1].stroke_kind, ui::StrokeKind::inside);
    const auto text = k.shapes_of<ui::TextShape>();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].override_color, c.colour);
  }
}

TEST(Badge, TextIsCentredAndNudgedTowardsItsFirstRow) {
  // For "OK" the offsets are (25 - 11) / 2 = 7 and (20 - 11) / 2 = 4.5, with no nudge for a single
  // row. For two rows they are (20 - 5.5) / 2 = 7.25 and (28 - 22) / 2 = 3, and the nudge of 1.5
  // makes 4.5.
  struct Case {
    const char* text;
    ui::Vec2 pos;
  } cases[] = {
      {"OK", {7, 4.5f}},        // 25 x 20: centred
      {"A\nB", {7.25f, 4.5f}},  // 20 x 28: centred, then 1.5 lower (5.5 limited)
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.step([&](ui::Ui& ui) { Badge(c.text).show(ui); });
    const auto text = k.shapes_of<ui::TextShape>();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].pos, c.pos) << c.text;
  }
  KitHarness k;
  k.step([&](ui::Ui& ui) { Badge("").show(ui); });
  EXPECT_TRUE(k.shapes_of<ui::TextShape>().empty());  // nothing to paint
}

TEST(Badge, ReadsAsALabelWithItsText) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  ui::Response r;
  k.step([&](ui::Ui& ui) { r = Badge("3 new", BadgeTone::Accent).show(ui); });
  // The node is found by the id in the response, so the badge must describe itself under the id it
  // returns.
  const ui::AccessNode* node = k.h.access_node(r.id);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, ui::Role::label);
  EXPECT_EQ(node->label, std::optional<std::string>("3 new"));
}

TEST(TagChip, WidthAddsPulseAndIconToTheTextWithAFloorOf28) {
  // The width is the text plus 16, plus 13 for the pulse and 16 for the icon. With both, "ABCD"
  // takes 22 + 16 + 13 + 16 = 67, and an empty text still takes 45.
  struct Case {
    const char* text;
    Icon icon;
    bool pulse;
    float width;
  } cases[] = {
      {"A", Icon::None, false, 28},         // 5.5 + 16 is under the floor
      {"ABCD", Icon::None, false, 38},      // 22 + 16
      {"ABCD", Icon::None, true, 51},       // the pulse adds 13
      {"ABCD", Icon::Download, false, 54},  // an icon adds 16
      {"ABCD", Icon::Download, true, 67},  {"", Icon::Download, true, 45},
  };
  for (const Case& c : cases) {
    KitHarness k;
    ui::Response r;
    k.step([&](ui::Ui& ui) {
      r = tag_chip(ui, Theme::for_ui(ui), c.icon, c.text, BadgeTone::Success, c.pulse, 0.0f);
    });
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.text << int(c.icon) << c.pulse;
    EXPECT_FLOAT_EQ(r.rect.height(), 22);
    EXPECT_FALSE(r.sense.interactive());
  }
}

TEST(TagChip, PulseBreathesAndContentRunsFromTheLeft) {
  for (bool dark : {false, true}) {
    KitHarness k;
    // The mode has to be set before the theme is read, or the expected colours would belong to the
    // other mode.
    k.settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    const Theme theme = k.theme();
    const Color32 c = theme.warning;
    // The halo's radius is 3 + 1.4 k and its alpha (0.45 + 0.55 k) x 84, rounded: k = 0.5 gives
    // 3.7 and 60.9, so 61. A NaN phase is drawn like phase 0, which keeps NaN out of the geometry.
    struct Phase {
      float phase;
      float halo_radius;
      std::uint8_t halo_alpha;
    } phases[] = {
        {0.0f, 3.0f, 38},   // k = 0: 0.45 x 84
        {0.5f, 4.4f, 84},   // k = 1
        {0.25f, 3.7f, 61},  // k = 0.5: 0.725 x 84
        {std::numeric_limits<float>::quiet_NaN(), 3.0f, 38},
    };
    for (const Phase& p : phases) {
      k.step([&](ui::Ui& ui) {
        tag_chip(ui, theme, Icon::Gauge, "v2.4", BadgeTone::Warning, true, p.phase);
      });
      const auto rects = k.shapes_of<ui::RectShape>();
      ASSERT_GE(rects.size(), 2u);
      EXPECT_EQ(rects[0].fill, mix_colors(theme.surface, c, dark ? 0.15f : 0.09f));
      EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(5));
      EXPECT_EQ(rects[1].stroke, (ui::Stroke{1.0f, unmultiplied(c, dark ? 62 : 46)}));
      const auto circles = k.shapes_of<ui::CircleShape>();
      // The halo is painted first and the solid dot over it. Only a lower bound is checked, so the
      // icon is free to add circles of its own after these two.
      ASSERT_GE(circles.size(), 2u);
      // The dot's centre is 3.5 right of the padding of 8, and halfway down the height of 22.
      EXPECT_EQ(circles[0].center, (ui::Vec2{11.5f, 11}));
      EXPECT_NEAR(circles[0].radius, p.halo_radius, 1e-5f) << p.phase;
      EXPECT_EQ(circles[0].fill, with_alpha(c, p.halo_alpha)) << p.phase;
      EXPECT_EQ(circles[1].radius, 2.3f);
      EXPECT_EQ(circles[1].fill, c);
      const auto text = k.shapes_of<ui::TextShape>();
      ASSERT_EQ(text.size(), 1u);
      // Padding 8, pulse 13 and icon 16 put the text at x = 37. Its 11-point row is centred in 22,
      // which leaves 5.5 above.
      EXPECT_EQ(text[0].pos, (ui::Vec2{8 + 13 + 16, 5.5f}));  // after the dot and the icon
      EXPECT_EQ(text[0].override_color, theme.text);
    }
  }
}

}  // namespace
}  // namespace ostrel
