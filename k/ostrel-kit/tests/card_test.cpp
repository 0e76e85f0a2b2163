/*
 * Checks a card from its parts up to the whole widget: the colours and padding it computes, the
 * glow and tint painted over it, then its pointer, focus and width behaviour in a running frame
 * loop. The first tests call the helper functions directly and compare exact values. The later
 * ones draw through KitHarness, reading shapes, the response or accessibility nodes after a frame.
 * Input is fed between frames, so an effect is checked only after another frame has been drawn.
 * CardScene keeps the card, its last response and a click flag together across those frames.
 */
#include "ostrel/components/card.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

TEST(CardColors, SelectionWinsAndAnUnborderedCardHasNoOutlineAtRest) {
  for (const bool dark : {false, true}) {
    testing::KitHarness k;
    k.settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    const Theme t = k.theme();
    const ui::Color32 accent_outline = mix_colors(t.border, t.accent, 0.78f);
    // Looping over bordered and hover while the selected flag stays true shows that neither input
    // changes a selected card's outline or fill.
    for (const bool bordered : {false, true})
      for (const float hover : {0.0f, 0.6f, 1.0f}) {
        const CardColors c = card_colors(t, true, bordered, true, hover);
        EXPECT_EQ(c.outline, accent_outline);
        EXPECT_EQ(c.fill, mix_colors(t.raised, t.accent_soft, dark ? 0.65f : 0.52f));
      }
    const CardColors rest = card_colors(t, false, false, false, 0.0f);
    EXPECT_EQ(rest.outline, ui::Color32::transparent());
    EXPECT_EQ(rest.fill, t.surface);
    EXPECT_EQ(card_colors(t, false, true, false, 0.0f).outline,
              mix_colors(t.surface, t.border, dark ? 0.42f : 0.34f));
    // Hovered, an unbordered outline grows with the hover.
    const CardColors half = card_colors(t, false, false, false, 0.5f);
    // Hover acts twice on this outline: it moves the border colour toward the accent, and it
    // scales the result by 0.5. At hover 0 the outline is therefore fully transparent, as in the
    // resting case above.
    EXPECT_EQ(half.outline, scale_color(mix_colors(t.border, t.accent, 0.225f), 0.5f));
    EXPECT_EQ(half.fill, mix_colors(t.surface, t.raised, 0.325f));
  }
}

TEST(CardPadding, FollowsSizeAndDensity) {
  struct Case {
    std::uint8_t size;
    bool comfortable;
    float l, t;
  };
  // The size is an index, not a length: size 0 gives 10 at the sides and 8 above and below, or 12
  // and 10 when comfortable. Size 9 still gets a padding, 22 by 18, so a large index must not
  // fail.
  const Case cases[] = {{0, false, 10, 8}, {0, true, 12, 10},  {1, false, 14, 12},
                        {1, true, 16, 14}, {2, false, 18, 16}, {9, true, 22, 18}};
  for (const Case& c : cases) {
    const ui::Margin m = card_padding(c.size, c.comfortable);
    EXPECT_EQ(m.left, c.l);
    EXPECT_EQ(m.right, c.l);
    EXPECT_EQ(m.top, c.t);
    EXPECT_EQ(m.bottom, c.t);
  }
}

TEST(CardDecorations, GlowSaturatesItsCornersAndTintScalesEveryChannel) {
  testing::KitHarness k;
  k.step([&](ui::Ui& ui) {
    // The glow's corners are each 2 larger than the card's, capped at 255: 254 and 255 both become
    // 255, 10 becomes 12 and 0 becomes 2. Four different radii also show that no corner is swapped
    // with another.
    paint_card_decorations(ui, {{20, 20}, {120, 80}}, {254, 10, 255, 0}, k.theme(), false, true,
                           ui::Color32::from_rgba_premultiplied(100, 200, 50, 200));
  });
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].corner_radius.nw, 255.0f);
  EXPECT_EQ(rects[0].corner_radius.ne, 12.0f);
  EXPECT_EQ(rects[0].corner_radius.sw, 255.0f);
  EXPECT_EQ(rects[0].corner_radius.se, 2.0f);
  EXPECT_EQ(rects[0].stroke.width, 2.5f);
  EXPECT_EQ(rects[0].stroke.color, with_alpha(k.theme().accent, 26));
  // The tint is premultiplied, so alpha has to shrink along with the colour channels. A factor of
  // 0.34 turns 100, 200, 50, 200 into 34, 68, 17, 68.
  EXPECT_EQ(rects[1].stroke.color, ui::Color32::from_rgba_premultiplied(34, 68, 17, 68));

  // Nothing for a rectangle out of sight.
  k.step([&](ui::Ui& ui) {
    paint_card_decorations(ui, {{-500, -500}, {-400, -400}}, {8, 8, 8, 8}, k.theme(), true, true,
                           ui::Color32::white());
  });
  EXPECT_TRUE(k.shapes().empty());
}

// One interactive card with a button inside, redrawn by each call to frame(). The response r is
// replaced every time, while inner_clicked stays true once set.
struct CardScene {
  testing::KitHarness k;
  Card card;
  ui::Response r;
  bool inner_clicked = false;
  CardScene() {
    // Accessibility is switched on before the first frame so that the tests can look the card up
    // by its id.
    k.h.ctx().enable_accessibility(true);
    card.interactive = true;
    card.max_width = 200.0f;
  }
  void frame() {
    k.step([&](ui::Ui& ui) {
      r = card.show(ui, nullptr, false, [&](ui::Ui& c) {
        // The button call stands left of the || on purpose. With the operands swapped, a true
        // inner_clicked would short-circuit the expression and the button would no longer be
        // drawn.
        inner_clicked = ui::button(c, "Inner").clicked() || inner_clicked;
        c.allocate_space({10, 40});
      });
    });
  }
  // An infinite repaint_after means that no further frame is wanted, so a finite one stands for a
  // pending repaint.
  bool repaints() { return std::isfinite(k.h.output().platform.repaint_after); }
};

TEST(Card, StaticUnoutlinedCardShowsNoBorderAndASelectedOneItsAccent) {
  testing::KitHarness k;
  Card card;
  card.title = "Stems";
  k.step([&](ui::Ui& ui) { card.show(ui, nullptr, false, nullptr); });
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_FALSE(rects.empty());
  // A card without an outline still emits its rectangle first, with a stroke of alpha 0, so index
  // 0 can be compared before and after selection.
  EXPECT_EQ(rects[0].stroke.color.a, 0);
  card.selected = true;
  k.step([&](ui::Ui& ui) { card.show(ui, nullptr, false, nullptr); });
  const Theme t = k.theme();
  EXPECT_EQ(k.shapes_of<ui::RectShape>()[0].stroke.color, mix_colors(t.border, t.accent, 0.78f));
}

TEST(Card, AnInteractiveCardHoversClicksAndIsAnnounced) {
  CardScene s;
  s.frame();
  s.frame();
  const ui::AccessNode* node = s.k.h.access_node(s.r.id);
  ASSERT_NE(node, nullptr);
  // The card has no title here, so its label falls back to "Card". With a title, as in the focus
  // test below, the title is the label.
  EXPECT_EQ(node->label, "Card");

  // The pointer arrives: a repaint at once, the pointing hand; from the next frame the
  // hover eases in over 0.1 s, and then the card is still.
  s.k.h.move_to(s.r.rect.max - ui::Vec2{4, 4});
  s.frame();
  EXPECT_TRUE(s.repaints());
  EXPECT_EQ(s.k.h.output().platform.cursor_icon, ui::CursorIcon::pointing_hand);
  s.frame();
  EXPECT_TRUE(s.repaints());
  s.k.h.advance(0.1);
  s.frame();
  EXPECT_FALSE(s.repaints());

  // A click on the card, and one on a button inside that stays the button's.
  s.k.h.click_at(s.r.rect.max - ui::Vec2{4, 4});
  s.frame();
  EXPECT_TRUE(s.r.clicked());
  EXPECT_EQ(s.k.h.focused(), s.r.id);
  s.k.h.click_at(s.r.rect.min + ui::Vec2{20, 16});
  s.frame();
  EXPECT_TRUE(s.inner_clicked);
  // Because r holds only the latest frame's response, this speaks of the second click alone and
  // not of the earlier one on the card.
  EXPECT_FALSE(s.r.clicked());
}

TEST(Card, FocusRingKeepsAFullRadius) {
  CardScene s;
  s.card.corner_radius = 255;
  s.card.title = "Preset";
  s.frame();
  s.frame();
  s.k.h.ctx().request_focus(s.r.id);
  s.frame();
  s.frame();
  ASSERT_EQ(s.k.h.focused(), s.r.id);
  bool ring = false;
  // The focus ring is recognised by its stroke width of 1.5. The flag makes the test fail when no
  // such rectangle exists, since the radius check would then never run.
  for (const auto& rect : s.k.shapes_of<ui::RectShape>())
    if (rect.stroke.width == 1.5f) {
      ring = true;
      EXPECT_EQ(rect.corner_radius.nw, 255.0f);
    }
  EXPECT_TRUE(ring);
  EXPECT_EQ(s.k.h.access_node(s.r.id)->label, "Preset");
}

TEST(Card, WidthFollowsTheLayout) {
  testing::KitHarness k;
  Card card;
  // This is size index 0 and not zero padding: it adds 10 on each side, which is how a content
  // width of 30 becomes 50 in the row.
  card.padding = 0;
  ui::Response column, row, limited;
  k.step([&](ui::Ui& ui) {
    column = card.show(ui, nullptr, false, [](ui::Ui& c) { c.allocate_space({30, 10}); });
    ui.horizontal([&](ui::Ui& r) {
      row = card.show(r, nullptr, false, [](ui::Ui& c) { c.allocate_space({30, 10}); });
    });
    Card narrow = card;
    narrow.max_width = 100.0f;
    narrow.min_height = 60.0f;
    limited = narrow.show(ui, nullptr, false, [](ui::Ui& c) { c.allocate_space({30, 10}); });
  });
  EXPECT_FLOAT_EQ(column.rect.width(), 400.0f);
  EXPECT_FLOAT_EQ(row.rect.width(), 50.0f);  // natural: 30 and the padding
  // Both limits come out 2 short in the response: a maximum width of 100 gives 98 and a minimum
  // height of 60 gives 58, although the content is only 10 high.
  EXPECT_FLOAT_EQ(limited.rect.width(), 98.0f);
  EXPECT_FLOAT_EQ(limited.rect.height(), 58.0f);
}

}  // namespace
}  // namespace ostrel
