// The colour swatch: its diameter rules, which ring shows for selection, focus and
// hover (never two), the chip and rim, clicks and what it reports.

#include "ostrel/components/color_swatch.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

const Color32 kTeal = Color32::from_rgb(20, 170, 160);

// The stored size is clamped to 8..36, and a NaN or infinite size becomes 16 instead of going to a
// bound. The minimum of 22 applies only when drawing: an interactive swatch of 12 still reports 12
// from size() but takes up 22 x 22.
TEST(ColorSwatch, DiameterIsClampedAndInteractiveSwatchesAreAtLeast22) {
  struct Case {
    float size;
    bool interactive;
    float stored, drawn;
  } cases[] = {
      {4, false, 8, 8},
      {50, false, 36, 36},
      {12, false, 12, 12},
      {12, true, 12, 22},
      {30, true, 30, 30},
      {std::numeric_limits<float>::quiet_NaN(), false, 16, 16},
      {std::numeric_limits<float>::infinity(), false, 16, 16},
  };
  for (const Case& c : cases) {
    const ColorSwatch s = ColorSwatch(kTeal).size(c.size).interactive(c.interactive);
    EXPECT_EQ(s.size(), c.stored) << c.size;
    KitHarness k;
    ui::Response r;
    k.step([&](ui::Ui& ui) { r = s.show(ui); });
    EXPECT_FLOAT_EQ(r.rect.width(), c.drawn) << c.size << c.interactive;
    EXPECT_FLOAT_EQ(r.rect.height(), c.drawn) << c.size << c.interactive;
    EXPECT_EQ(r.sense.click, c.interactive);
  }
}

// The cases fix the precedence: focus beats selection, and selection beats hover. A swatch that is
// not interactive ignores hover but still shows its selection.
TEST(ColorSwatch, OneRingAtMostForSelectionFocusOrHover) {
  enum class Ring { None, Selected, Focused, Hover };
  struct Case {
    bool interactive, selected, focused, hovered;
    Ring ring;
  } cases[] = {
      {true, false, false, false, Ring::None},  {true, true, false, false, Ring::Selected},
      {true, true, true, false, Ring::Focused}, {true, false, true, false, Ring::Focused},
      {true, false, false, true, Ring::Hover},  {true, true, false, true, Ring::Selected},
      {false, false, false, true, Ring::None},  {false, true, false, true, Ring::Selected},
  };
  for (bool dark : {false, true}) {
    for (const Case& c : cases) {
      KitHarness k;
      k.settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
      // The theme is read after the mode is set, so the expected ring colours belong to the mode
      // being drawn.
      const Theme t = k.theme();
      ui::Response r;
      auto frame = [&] {
        k.step([&](ui::Ui& ui) {
          ui.add_space(10);
          r = ColorSwatch(kTeal).size(24).interactive(c.interactive).selected(c.selected).show(ui);
        });
      };
      // The first frame exists to learn the swatch's id and rectangle, which the focus request and
      // the pointer move need.
      frame();
      if (c.focused) k.h.ctx().request_focus(r.id);
      if (c.hovered) k.h.move_to(r.rect.center());
      frame();
      frame();
      // Confirms that the case was really set up, with focus present or absent as asked, before
      // its ring is judged.
      ASSERT_EQ(r.has_focus, c.focused);
      const auto circles = k.shapes_of<ui::CircleShape>();
      const std::size_t rings = c.ring == Ring::None ? 0 : 1;
      // The chip and the rim are two circles that are present in each case; a ring adds a third.
      // Stopping on a wrong count keeps the indexing below in range.
      ASSERT_EQ(circles.size(), rings + 2) << int(c.ring);
      const ui::Vec2 centre = r.rect.center();
      for (const auto& circle : circles) EXPECT_EQ(circle.center, centre);
      if (rings) {
        // The ring is painted before the chip, so it comes first in the list and shifts the other
        // two by one.
        const ui::CircleShape& ring = circles[0];
        EXPECT_TRUE(ring.fill.is_transparent());
        switch (c.ring) {
          case Ring::Selected:
            // The swatch of 24 has a radius of 12. Selection and focus rings lie 2.5 outside it,
            // at 14.5, and differ only in colour, while the hover ring lies 2 outside, at 14, with
            // a thinner stroke.
            EXPECT_EQ(ring.radius, 14.5f);
            EXPECT_EQ(ring.stroke, (ui::Stroke{1.5f, t.text}));
            break;
          case Ring::Focused:
            EXPECT_EQ(ring.radius, 14.5f);
            EXPECT_EQ(ring.stroke, (ui::Stroke{1.5f, t.accent}));
            break;
          default:
            EXPECT_EQ(ring.radius, 14.0f);
            EXPECT_EQ(ring.stroke, (ui::Stroke{1.0f, t.border}));
        }
      }
      // With a ring the chip is at index 1 and the rim at 2; without one they are at 0 and 1.
      EXPECT_EQ(circles[rings].radius, 12.0f);
      EXPECT_EQ(circles[rings].fill, kTeal);
      EXPECT_EQ(circles[rings + 1].radius, 12.0f);
      EXPECT_EQ(circles[rings + 1].stroke,
                (ui::Stroke{1.0f, dark ? Color32::from_rgba_unmultiplied(255, 255, 255, 40)
                                       : Color32::from_rgba_unmultiplied(0, 0, 0, 36)}));
    }
  }
}

TEST(ColorSwatch, ClickedByPointerOrKeyAndReportedAsARadioButton) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  ui::Response r;
  ui::Id expected_id;
  int clicks = 0;
  auto frame = [&] {
    k.step([&](ui::Ui& ui) {
      // The id is made in the same parent from the same salt, so the match shows that it comes
      // from the salt and not from the label "Teal".
      expected_id = ui.make_id("teal");
      r = ColorSwatch(kTeal).label("Teal").id_salt("teal").interactive(true).selected(true).show(
          ui);
      // Counted inside the frame, because r is overwritten by the next one.
      if (r.clicked()) ++clicks;
    });
  };
  frame();
  EXPECT_EQ(r.id, expected_id);
  k.h.click_at(r.rect.center());
  frame();
  EXPECT_EQ(clicks, 1);
  frame();
  // The click has also given the swatch focus, and the space key depends on that to reach it.
  ASSERT_TRUE(r.has_focus);
  k.h.key_press(ui::Key::space);
  frame();
  EXPECT_EQ(clicks, 2);
  const ui::AccessNode* node = k.h.access_node(r.id);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, ui::Role::radio_button);
  EXPECT_EQ(node->label, std::optional<std::string>("Teal"));
  EXPECT_EQ(node->selected, std::optional<bool>(true));

  // Not interactive: a label, "Color swatch" without a text of its own; never clicked.
  k.h.click_at({5, 30});
  ui::Response passive;
  k.step([&](ui::Ui& ui) {
    ui.add_space(20);
    passive = ColorSwatch(kTeal).show(ui);
  });
  EXPECT_FALSE(passive.clicked());
  node = k.h.access_node(passive.id);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, ui::Role::label);
  EXPECT_EQ(node->label, std::optional<std::string>("Color swatch"));
  EXPECT_FALSE(node->selected);
}

}  // namespace
}  // namespace ostrel
