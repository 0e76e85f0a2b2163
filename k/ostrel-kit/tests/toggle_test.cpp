// The on/off switch: its width, flipping once per click or key, the thumb's travel and
// press, its colours and rings, and its accessibility node.

#include "ostrel/components/toggle.h"

#include <gtest/gtest.h>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

TEST(Toggle, WidthIsTheSwitchAloneOrTheLabelPlus49) {
  // With a visible label, the first number of a sum is the width of the text at that size.
  // Standard follows the density, 24 high or 28 when comfortable. The other sizes ignore it: Small
  // stays 24 under comfortable and Medium is 28 without it. An empty label leaves the bare 38 even
  // when labels are shown.
  struct Case {
    const char* label;
    bool show_label, comfortable;
    ToggleSize size;
    float width, height;
  } cases[] = {
      {"", true, false, ToggleSize::Standard, 38, 24},
      {"Loop", false, false, ToggleSize::Standard, 38, 24},
      {"Loop", true, false, ToggleSize::Standard, 24 + 49, 24},
      {"Loop", true, true, ToggleSize::Standard, 26 + 49, 28},
      {"Loop", true, true, ToggleSize::Small, 24 + 49, 24},
      {"Loop", true, false, ToggleSize::Medium, 26 + 49, 28},
      {"Loop", true, false, ToggleSize::Large, 27 + 49, 34},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so density, focus and animation do not carry over.
    KitHarness k;
    k.settings.comfortable = c.comfortable;
    bool value = false;
    ui::Response r;
    k.step([&](ui::Ui& ui) {
      r = Toggle(value, c.label).show_label(c.show_label).size(c.size).show(ui);
    });
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.label << int(c.size);
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << c.label << int(c.size);
  }
}

// Shares one toggle across frames. Input given to the harness is picked up by the next call of
// frame(), which also counts the changes reported.
class ToggleTest : public ::testing::Test {
 protected:
  KitHarness k;
  bool value = false;
  ui::Response r;
  int changes = 0;
  void frame(const char* label = "Loop") {
    k.step([&](ui::Ui& ui) {
      r = Toggle(value, label).show(ui);
      if (r.changed) ++changes;
    });
  }
  void SetUp() override {
    // Without motion the thumb and colours reach their end state in one frame, so the tests can
    // compare exact numbers.
    k.settings.reduced_motion = true;
    // The first frame gives the response its rectangle, which the tests aim the pointer at.
    frame();
  }
  // The thumb (white) and its shadow, painted last but for rings and label.
  ui::CircleShape thumb() {
    // The shadow is also a circle, so the thumb is found by its white fill. If none is found, an
    // empty shape is returned.
    for (const auto& c : k.shapes_of<ui::CircleShape>())
      if (c.fill == Color32::white()) return c;
    return {};
  }
};

TEST_F(ToggleTest, FlipsExactlyOncePerClickOrKeyboardActivation) {
  k.h.click_at(r.rect.center());
  frame();
  EXPECT_TRUE(value);
  EXPECT_EQ(changes, 1);
  // A frame without new input must not report the change a second time.
  frame();
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(r.has_focus);  // the click gave it focus
  // Three activations wait for the same frame. They make one change together, and the toggle takes
  // the keys so that widgets drawn after it do not see them.
  k.h.key_press(ui::Key::space);
  k.h.key_press(ui::Key::space);
  k.h.key_press(ui::Key::enter);
  bool later_saw_key = true;
  k.step([&](ui::Ui& ui) {
    r = Toggle(value, "Loop").show(ui);
    if (r.changed) ++changes;
    // Asked after the toggle within the same frame, because that is where a later widget would
    // look for the keys.
    later_saw_key = ui.ctx().input().key_pressed(ui::Key::space) ||
                    ui.ctx().input().key_pressed(ui::Key::enter);
  });
  EXPECT_FALSE(value);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(later_saw_key);
}

TEST_F(ToggleTest, ThumbTravelsAndShrinksWhilePressed) {
  const float left = r.rect.min.x;
  const float cy = r.rect.center().y;
  // The track runs from 3 to 35 with a corner radius of 9, so the thumb's centre rests at 3 + 9 =
  // 12 when off and at 35 - 9 = 26 when on.
  EXPECT_EQ(thumb().center, (ui::Vec2{left + 12, cy}));
  EXPECT_EQ(thumb().radius, 7.0f);
  k.h.move_to(r.rect.center());
  k.h.press();
  frame();
  // The press alone shrinks the thumb; the value flips on release.
  EXPECT_EQ(thumb().radius, 6.0f);
  const auto circles = k.shapes_of<ui::CircleShape>();
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0].center, (ui::Vec2{left + 12, cy + 0.5f}));  // its shadow
  EXPECT_EQ(circles[0].fill, Color32::from_rgba_unmultiplied(0, 0, 0, 30));
  k.h.release();
  frame();
  EXPECT_TRUE(value);
  EXPECT_EQ(thumb().center, (ui::Vec2{left + 26, cy}));  // reduced motion: at once
  EXPECT_EQ(thumb().radius, 7.0f);
}

TEST_F(ToggleTest, TrackColoursAndRings) {
  const Theme theme = k.theme();
  const Color32 off = mix_colors(theme.surface, theme.border, 0.85f);
  // Reads the shapes of the latest frame at each call, so the same lambda serves before and after
  // the click.
  auto track = [&] { return k.shapes_of<ui::RectShape>().at(0); };
  EXPECT_EQ(track().fill, off);
  // The 38 by 24 switch leaves 3 points free around the track, which is the room the two rings
  // need.
  EXPECT_EQ(track().rect, (ui::Rect{{3, 3}, {35, 21}}));
  EXPECT_EQ(track().corner_radius, ui::CornerRadius::same(9));
  EXPECT_EQ(k.shapes_of<ui::RectShape>().at(1).stroke, (ui::Stroke{1.0f, theme.border}));
  EXPECT_EQ(k.shapes_of<ui::RectShape>().size(), 2u);  // no rings at rest

  k.h.click_at(r.rect.center());
  frame();
  k.h.move_to(r.rect.center());
  frame();
  EXPECT_EQ(track().fill, theme.accent);
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 4u);  // fill, outline, hover ring, focus ring
  EXPECT_EQ(rects[1].stroke.color, mix_colors(theme.border, theme.accent, 0.85f));
  // The hover ring is the track grown by 1 point.
  EXPECT_EQ(rects[2].rect, (ui::Rect{{2, 2}, {36, 22}}));
  EXPECT_EQ(rects[2].stroke, (ui::Stroke{1.0f, fade_linear(theme.accent, 0.35f)}));
  EXPECT_EQ(rects[2].stroke_kind, ui::StrokeKind::outside);
  // The focus ring is the track grown by 2.5 points, so it stays clear of the hover ring and both
  // can show at once.
  EXPECT_EQ(rects[3].rect, (ui::Rect{{0.5f, 0.5f}, {37.5f, 23.5f}}));
  EXPECT_EQ(rects[3].corner_radius, ui::CornerRadius::same(11));
  EXPECT_EQ(rects[3].stroke, (ui::Stroke{1.5f, theme.accent}));
  // The label sits 43 points in, centred on the row.
  const auto text = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(text.size(), 1u);
  // With the 24 points of text this ends at 67, and 6 more make up the 73 of the width test.
  EXPECT_EQ(text[0].pos, (ui::Vec2{43, 6}));
  EXPECT_EQ(text[0].override_color, theme.text);
}

TEST_F(ToggleTest, ReportsACheckBoxAndTurnsAHiddenLabelIntoATooltip) {
  // Has to be on before the frame that should produce the node.
  k.h.ctx().enable_accessibility(true);
  value = true;
  frame();
  const ui::AccessNode* node = k.h.access_node(r.id);
  // Stops the test before the null pointer would be read.
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, ui::Role::check_box);
  EXPECT_EQ(node->label, std::optional<std::string>("Loop"));
  EXPECT_EQ(node->selected, std::optional<bool>(true));

  auto hidden = [&] {
    k.step([&](ui::Ui& ui) { r = Toggle(value, "Metronome").show_label(false).show(ui); });
  };
  hidden();
  // The first frame places the switch, the next sees the pointer over it, and only then does the
  // clock move on a second. The frames after that give the tooltip time to appear.
  k.h.move_to(r.rect.center());
  hidden();
  k.h.advance(1.0);
  hidden();
  hidden();
  const auto text = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(text.size(), 1u);  // the tooltip, not a label beside the switch
  EXPECT_EQ(text[0].galley->text, "Metronome");
  EXPECT_FLOAT_EQ(r.rect.width(), 38.0f);
}

}  // namespace
}  // namespace ostrel
