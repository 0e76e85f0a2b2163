// The text button: metrics and widths (exact with the fixed-advance test font: every
// character is half its font size wide), content placement, colours by state, the
// focus ring, activation keys and what it reports to the accessibility tree.

#include "ostrel/components/button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/primitives/face.h"
#include "support/kit_harness.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const ui::KeyboardShortcut kCtrlS{ui::Modifiers::command_only(), ui::Key::s};

TEST(Button, WidthsFollowPaddingIconsDotAndHint) {
  // A standard button is padding, content and padding: "Save" is 4 x 6 = 24 at 12 points, so 9 +
  // 24 + 9 = 42. The limits then apply in order: the minimum width raises it, the maximum width
  // lowers it, and the button's own height is the last floor. That is why a minimum of 100 with a
  // maximum of 60 gives 60, while a maximum of 10 gives 24.
  struct Case {
    const char* what;
    Button button;
    bool comfortable;
    float width, height;
  } cases[] = {
      // An icon alone keeps the full padding: max(24, 9 + 14 + 9).
      {"small icon only", Button::ghost("").leading_icon(Icon::Search).size(ButtonSize::Small),
       false, 32, 24},
      {"medium icon only", Button::ghost("").leading_icon(Icon::Search).size(ButtonSize::Medium),
       false, 40, 28},
      {"standard compact", Button::secondary("Save"), false, 9 + 24 + 9, 24},
      {"standard comfortable", Button::secondary("Save"), true, 12 + 26 + 12, 28},
      {"large", Button::primary("Save").size(ButtonSize::Large), false, 15 + 27 + 15, 34},
      // An icon beside the label brings its side in to max(p - 2, 6).
      {"leading", Button::primary("Save").leading_icon(Icon::Check), false, 7 + 21 + 24 + 9, 24},
      {"both icons",
       Button::primary("Save").leading_icon(Icon::Check).trailing_icon(Icon::ChevronDown), false,
       7 + 21 + 24 + 21 + 7, 24},
      {"trailing", Button::primary("Save").trailing_icon(Icon::ChevronDown), false, 9 + 24 + 21 + 7,
       24},
      {"small leading", Button::ghost("Save").leading_icon(Icon::Check).size(ButtonSize::Small),
       false, 7 + 20.5f + 24 + 9, 24},
      {"dot", Button::secondary("Save").dot(DotTone::Success), false, 9 + 13 + 24 + 9, 24},
      // "Ctrl+S" at 11 points is 33 wide, plus 12.
      {"shortcut", Button::secondary("Save").shortcut(kCtrlS), false, 9 + 24 + 45 + 9, 24},
      {"min width", Button::secondary("Save").min_width(100), false, 100, 24},
      {"negative min width", Button::secondary("Save").min_width(100).min_width(-5), false, 42, 24},
      {"NaN min width", Button::secondary("Save").min_width(100).min_width(kNan), false, 100, 24},
      {"never narrower than tall", Button::ghost(""), false, 24, 24},
      {"font", Button::secondary("Save").with_font({20, "proportional"}), false, 9 + 40 + 9, 24},
      {"zero font kept", Button::secondary("Save").with_font({20, "x"}).with_font({0, "x"}), false,
       58, 24},
      {"infinite font kept", Button::secondary("Save").with_font({kInf, "x"}), false, 42, 24},
      {"fill width", Button::secondary("Save").fill_width(true), false, 400, 24},
      {"max width", Button::secondary("Save").max_width(30), false, 30, 24},
      {"max width above the natural width", Button::secondary("Save").max_width(100), false, 42,
       24},
      {"max width wins over min width", Button::secondary("Save").min_width(100).max_width(60),
       false, 60, 24},
      {"never narrower than tall under a max width", Button::secondary("Save").max_width(10), false,
       24, 24},
      {"NaN max width ignored", Button::secondary("Save").max_width(kNan), false, 42, 24},
      {"max width of a fill-width button", Button::secondary("Save").fill_width(true).max_width(90),
       false, 90, 24},
      {"height", Button::secondary("Save").height(20), false, 42, 20},
      {"too low a height ignored", Button::secondary("Save").height(12), false, 42, 24},
      {"never narrower than its own height", Button::ghost("").height(30), false, 30, 30},
  };
  // Setters differ in how they treat bad values. A minimum width of -5 replaces the earlier 100
  // and then has no effect, giving 42, but NaN is ignored and leaves the 100 in place. Font sizes
  // of zero or infinity keep the previous font, and a height of 12 is ignored.
  for (const Case& c : cases) {
    KitHarness k;
    k.settings.comfortable = c.comfortable;
    ui::Response r;
    float measured = 0.0f;
    k.step([&](ui::Ui& ui) {
      // The width is asked for before the button is shown, while the ui's free space is still what
      // show will find. Both must agree, also for the fill-width case that takes the whole 400
      // points, or a caller that reserves room by width() would be out of step with the painted
      // button.
      measured = c.button.width(ui);
      r = c.button.show(ui);
    });
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.what;
    EXPECT_FLOAT_EQ(measured, c.width) << c.what;
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << c.what;
  }
}

TEST(Button, StandardHeightFollowsTheThemeDensity) {
  EXPECT_EQ(button_metrics(ButtonSize::Standard, false).height, 24.0f);
  EXPECT_EQ(button_metrics(ButtonSize::Standard, true).height, 28.0f);
  // Density changes only the Standard row here: Small stays at 24 in a comfortable theme. A size
  // outside the enumeration gets the Standard height.
  EXPECT_EQ(button_metrics(ButtonSize::Small, true).height, 24.0f);
  EXPECT_EQ(button_metrics(static_cast<ButtonSize>(9), false).height, 24.0f);
}

// A frame with one button in a ui `width` wide at (0, 0); returns its response.
ui::Response show_in(KitHarness& k, const Button& b, float width = 400.0f) {
  ui::Response r;
  k.step([&](ui::Ui& ui) {
    // The child starts at (0, 0), so expected positions can be written directly from the paddings,
    // and its width is what a fill-width button fills. Pointer and key events queued before the
    // call are handled in this one frame.
    ui::Ui row = ui.child({{0, 0}, {width, 100}}, ui::Layout::top_down());
    r = b.show(row);
  });
  return r;
}

// The bounding box of every shape painted between the first text and the end: where a
// trailing icon lands.
ui::Rect bounds_after_text(KitHarness& k) {
  // The empty rectangle is the neutral start for the unions, and it is also the result when
  // nothing is painted after the text. The method relies on paint order: the face and a leading
  // icon come before the label and are skipped.
  ui::Rect box = ui::Rect::nothing();
  bool after = false;
  for (const auto& c : k.shapes()) {
    if (std::holds_alternative<ui::TextShape>(c.shape)) {
      after = true;
      continue;
    }
    if (!after) continue;
    // Points join the box as rectangles of no size. Stroke widths are left out, so the box bounds
    // the geometry and can be slightly smaller than the painted marks.
    if (const auto* p = std::get_if<ui::PathShape>(&c.shape))
      for (ui::Vec2 v : p->points) box = box.union_with({v, v});
    if (const auto* l = std::get_if<ui::LineSegmentShape>(&c.shape))
      box = box.union_with({l->a, l->a}).union_with({l->b, l->b});
    if (const auto* ci = std::get_if<ui::CircleShape>(&c.shape))
      box = box.union_with(ui::Rect{ci->center, ci->center}.expand(ci->radius));
    if (const auto* re = std::get_if<ui::RectShape>(&c.shape)) box = box.union_with(re->rect);
  }
  return box;
}

TEST(Button, FillWidthSpreadsLabelAndTrailingIconOtherwiseCentres) {
  KitHarness k;
  show_in(k, Button::secondary("Save").trailing_icon(Icon::ChevronDown).fill_width(true), 200);
  auto text = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(text.size(), 1u);
  EXPECT_FLOAT_EQ(text[0].pos.x, 9.0f);
  const ui::Rect icon = bounds_after_text(k);
  // The icon brings its side in from 9 to max(9 - 2, 6) = 7, so its right edge may reach 193. The
  // line below allows 14 points for the icon plus half a point of play.
  EXPECT_LE(icon.max.x, 200.0f - 7.0f);
  EXPECT_GE(icon.min.x, 200.0f - 7.0f - 14.5f);

  // Without trailing items the content is centred: (200 - 24) / 2.
  show_in(k, Button::secondary("Save").fill_width(true), 200);
  text = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(text.size(), 1u);
  EXPECT_FLOAT_EQ(text[0].pos.x, 88.0f);
  EXPECT_FLOAT_EQ(text[0].pos.y, 6.0f);  // 24 high, 12-point text
  // A leading icon with a label nudges the content a point to the left.
  show_in(k, Button::secondary("Save").leading_icon(Icon::Check).min_width(100));
  text = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(text.size(), 1u);
  // The content is 21 for the icon and 24 for the text, 45 in all. Centred in 100 it starts at 50
  // - 22.5, the nudge takes off 1, and the text follows the icon's 21, at 47.5.
  EXPECT_FLOAT_EQ(text[0].pos.x, 50.0f - 22.5f - 1.0f + 21.0f);
}

TEST(Button, LongLabelIsCutBeforeTheHintWhichStaysWhole) {
  KitHarness k;
  const ui::Response r = show_in(
      k, Button::secondary("Export every stem to its own file").shortcut(kCtrlS).fill_width(true),
      120);
  // The clip rectangles are needed as well as the shapes, because the long label is cut by its
  // clip and not by a shorter text. The label is painted first and the hint second.
  const auto texts = k.clipped_of<ui::TextShape>();
  ASSERT_EQ(texts.size(), 2u);
  // The label's clip ends at right - (padding + hint advance) + 1 = 120 - 54 + 1.
  EXPECT_FLOAT_EQ(texts[0].clip_rect.max.x, 67.0f);
  const auto& hint = std::get<ui::TextShape>(texts[1].shape);
  // The hint is 33 wide and ends at the right padding: 120 - 9 - 33 = 78. The label's clip ends at
  // 67, which leaves 11 points, more than the 6 asked for below.
  EXPECT_FLOAT_EQ(hint.pos.x, 120.0f - 9.0f - 33.0f);
  EXPECT_LE(hint.pos.x + hint.galley->size.x, r.rect.max.x);
  EXPECT_GE(hint.pos.x, texts[0].clip_rect.max.x + 6.0f);
  // The hint is clipped by the whole button and not by the label's narrower clip, which would hide
  // it.
  EXPECT_EQ(texts[1].clip_rect, r.rect);
  EXPECT_EQ(hint.galley->text, "Ctrl+S");
  // The hint is the content colour at 72 %.
  EXPECT_EQ(hint.override_color, scale_color(k.theme().text, 0.72f));
}

TEST(Button, ALabelOverTheMaximumWidthIsElidedAndNamedWhole) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  ui::Response r;
  k.step([&](ui::Ui& ui) {
    // The natural width is 7 + 21 + 42 + 9 = 79, so the maximum of 54 forces the cut. A third
    // 6-point character would need 18 of the 17 points left.
    r = Button::ghost("Formant").leading_icon(Icon::Check).max_width(54).show(ui);
  });
  EXPECT_FLOAT_EQ(r.rect.width(), 54.0f);
  const auto texts = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(texts.size(), 1u);
  // 54 - 7 - 21 - 9 = 17 points for the label: "F" and "…" at 6 points each.
  EXPECT_EQ(texts[0].galley->text, "F\u2026");
  EXPECT_LE(texts[0].pos.x + texts[0].galley->size.x, r.rect.max.x - 9.0f + 0.01f);
  // The lookup uses the full label, so it finds the node only if the button reports the text it
  // was given and not the shortened one it paints.
  const ui::AccessNode* node = k.h.access_node_by_label("Formant");
  ASSERT_TRUE(node) << "the accessible name stays whole";
  EXPECT_EQ(node->role, ui::Role::button);
}

// The button's face fill: the first filled rectangle painted.
Color32 face_fill(KitHarness& k) {
  // Rectangles with a stroke are outlines or rings and are passed over. Transparent is returned
  // when no face was painted, so a comparison with a solid palette colour then fails instead of
  // reading past the list.
  for (const auto& r : k.shapes_of<ui::RectShape>())
    if (r.stroke.is_empty()) return r.fill;
  return Color32::transparent();
}

TEST(Button, HoverPressAndDisabledShading) {
  KitHarness k;
  // Without reduced motion the hover colour would ease in, and the exact comparisons after a
  // single frame would see a colour in between.
  k.settings.reduced_motion = true;
  const Theme theme = k.theme();
  const ControlPalette primary = control_palette(theme, ControlVariant::Primary, false, {});
  bool enabled = true;
  ui::Response r;
  auto frame = [&] {
    k.step([&](ui::Ui& ui) {
      ui::Ui row = ui.child({{0, 0}, {400, 100}}, ui::Layout::top_down());
      if (!enabled) row.disable();
      r = Button::primary("Go").show(row);
    });
  };
  // The first frame is needed for its response: the button's rectangle is unknown until it has
  // been laid out, and the pointer is then moved to its centre.
  frame();
  EXPECT_EQ(face_fill(k), primary.fill);
  k.h.move_to(r.rect.center());
  frame();
  EXPECT_EQ(face_fill(k), primary.hover_fill);  // at once under reduced motion
  k.h.press();
  frame();
  // The pressed shade starts from the hover fill and not from the resting fill, since the pointer
  // is over the button while it is held.
  EXPECT_EQ(face_fill(k), shade_color(primary.hover_fill, theme.dark, 0.08f));
  k.h.release();
  frame();
  ASSERT_EQ(k.shapes_of<ui::TextShape>().size(), 1u);
  EXPECT_EQ(k.shapes_of<ui::TextShape>()[0].override_color, theme.on_accent);

  // The pointer is still over the button, so this also covers hover: a disabled button keeps its
  // resting fill under both the pointer and a press, and its text turns to the muted colour.
  enabled = false;
  frame();
  k.h.press();
  frame();
  EXPECT_EQ(face_fill(k), primary.fill);
  EXPECT_EQ(k.shapes_of<ui::TextShape>()[0].override_color, theme.text_muted);
  EXPECT_FALSE(r.enabled);
  k.h.release();
  frame();
}

TEST(Button, HoverEasesInOverATenthOfASecond) {
  KitHarness k;
  const Theme theme = k.theme();
  const ControlPalette p = control_palette(theme, ControlVariant::Secondary, false, {});
  ui::Response r;
  auto frame = [&] { k.step([&](ui::Ui& ui) { r = Button::secondary("Go").show(ui); }); };
  frame();
  k.h.move_to(r.rect.center());
  // The frame that first sees the pointer still paints the resting fill, because the easing starts
  // from it. The next frame must not have arrived yet, and after another 0.1 seconds the fill has
  // to equal the hover fill exactly.
  frame();
  EXPECT_EQ(face_fill(k), p.fill);  // the transition starts here
  frame();
  EXPECT_NE(face_fill(k), p.hover_fill);
  k.h.advance(0.1);
  frame();
  EXPECT_EQ(face_fill(k), p.hover_fill);
}

TEST(Button, FocusRingIsTextOnFilledVariantsAndAccentOnTheOthers) {
  struct Case {
    ControlVariant variant;
    bool text_ring;
  } cases[] = {{ControlVariant::Primary, true},
               {ControlVariant::Danger, true},
               {ControlVariant::Secondary, false},
               {ControlVariant::Ghost, false},
               {ControlVariant::DangerSubtle, false}};
  for (const Case& c : cases) {
    KitHarness k;
    const Theme theme = k.theme();
    ui::Response r;
    auto frame = [&] {
      k.step([&](ui::Ui& ui) { r = Button::ghost("Go").variant(c.variant).show(ui); });
    };
    frame();
    // Focus can only be asked for through a response, hence the frame before it, and the frame
    // after it is the one that paints the ring.
    r.request_focus();
    frame();
    ASSERT_TRUE(r.has_focus);
    std::vector<ui::RectShape> rings;
    // The ring is told from the button's other rectangles by its stroke width of 1.5. That value
    // is exact in binary, so comparing it with == is reliable, but a different ring width would
    // leave this list empty.
    for (const auto& s : k.shapes_of<ui::RectShape>())
      if (s.stroke.width == 1.5f) rings.push_back(s);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].stroke.color, c.text_ring ? theme.text : theme.accent) << int(c.variant);
    // The outward step of 0.75 is half the ring's stroke width.
    EXPECT_EQ(rings[0].rect, r.rect.expand(0.75f));
    EXPECT_EQ(rings[0].corner_radius, ui::CornerRadius::same(4));
  }
}

TEST(Button, CornersAreSquareWhenTheThemeIs) {
  for (bool square : {false, true}) {
    KitHarness k;
    k.square_corners = square;
    show_in(k, Button::secondary("Go").size(ButtonSize::Large));
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_FALSE(rects.empty());
    // The default look limits the face's radius to 3.
    EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(square ? 0 : 3));
  }
}

TEST(Button, TintedContentRidesOnTheCapUnlessFlat) {
  const Color32 tint = Color32::from_rgb(240, 180, 60);
  for (bool flat : {false, true}) {
    KitHarness k;
    k.set_flat(flat);
    ui::Response r = show_in(k, Button::secondary("Go").tint(tint));
    // Flat text stays centred at (24 - 12) / 2 = 6. On the raised cap it sits 0.7 higher at rest,
    // at 5.3, and 0.75 lower than centre while pressed, at 6.75.
    EXPECT_FLOAT_EQ(k.shapes_of<ui::TextShape>().at(0).pos.y, flat ? 6.0f : 5.3f);
    k.h.move_to(r.rect.center());
    k.h.press();
    // The move and the press are fed together, with no hover frame in between, so two frames run
    // before the position is read.
    show_in(k, Button::secondary("Go").tint(tint));
    show_in(k, Button::secondary("Go").tint(tint));
    EXPECT_FLOAT_EQ(k.shapes_of<ui::TextShape>().at(0).pos.y, flat ? 6.0f : 6.75f);
    k.h.release();
  }
}

TEST(Button, DotTakesTheContentColourOnFilledVariantsElseItsTone) {
  struct Case {
    ControlVariant variant;
    DotTone tone;
    // A pointer to a member lets each case name a theme colour before any theme exists;
    // k.theme().*c.colour reads it from the harness of that case.
    Color32 Theme::*colour;
  } cases[] = {{ControlVariant::Primary, DotTone::Warning, &Theme::on_accent},
               {ControlVariant::Secondary, DotTone::Success, &Theme::success},
               {ControlVariant::Ghost, DotTone::Muted, &Theme::text_muted},
               {ControlVariant::DangerSubtle, DotTone::Accent, &Theme::accent}};
  for (const Case& c : cases) {
    KitHarness k;
    show_in(k, Button::ghost("Go").variant(c.variant).dot(c.tone));
    const auto dots = k.shapes_of<ui::CircleShape>();
    // The button has no icons, so the dot is the only circle. Its tone is ignored on the Primary
    // variant, where Warning still gives the content colour.
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].fill, k.theme().*c.colour) << int(c.variant);
    EXPECT_FLOAT_EQ(dots[0].radius, 3.2f);
    EXPECT_FLOAT_EQ(dots[0].center.x, 9.0f + 3.5f);  // content starts at the padding
  }
}

TEST(Button, FocusedActivationTakesEverySpaceAndEnterOfTheFrame) {
  KitHarness k;
  int clicks = 0;
  bool later_saw_key = false;
  ui::Response r;
  auto frame = [&] {
    k.step([&](ui::Ui& ui) {
      r = Button::secondary("Go").show(ui);
      if (r.clicked()) ++clicks;
      // The keys are read after the button in the same frame, so this shows what a later widget
      // would see. It is set anew each frame and holds the state of the last one.
      later_saw_key = ui.ctx().input().key_pressed(ui::Key::space) ||
                      ui.ctx().input().key_pressed(ui::Key::enter);
    });
  };
  frame();
  r.request_focus();
  frame();
  // Three presses in one frame, one of them with Shift, must count as one click and must all be
  // taken. A press left over could activate something else that reads keys later in the frame.
  k.h.key_press(ui::Key::space);
  k.h.key_press(ui::Key::enter);
  k.h.key_press(ui::Key::space, ui::Modifiers::shift_only());
  frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(later_saw_key);
  // Without focus nothing is taken.
  k.h.ctx().clear_focus();
  k.h.key_press(ui::Key::space);
  frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(later_saw_key);
}

TEST(Button, DescribesItselfAsAButtonWithItsSelectedState) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  k.step([&](ui::Ui& ui) {
    Button::secondary("Loop").selected(true).show(ui);
    Button::secondary("Mute").show(ui);
  });
  const ui::AccessNode* loop = k.h.access_node_by_label("Loop");
  const ui::AccessNode* mute = k.h.access_node_by_label("Mute");
  ASSERT_TRUE(loop && mute);
  EXPECT_EQ(loop->role, ui::Role::button);
  EXPECT_EQ(loop->selected, std::optional<bool>(true));
  // A button that was never given a selected state reports none, which differs from reporting
  // false: only the former says that it is not a toggle.
  EXPECT_EQ(mute->selected, std::nullopt);
}

TEST(Button, NothingIsPaintedOutsideTheClip) {
  KitHarness k;
  ui::Response r;
  k.step([&](ui::Ui& ui) {
    ui::Ui hidden = ui.child({{0, 0}, {400, 100}}, ui::Layout::top_down());
    // The clip lies wholly outside the child's 400 x 100 area, so no part of the button can be
    // visible.
    hidden.set_clip_rect({{500, 500}, {600, 600}});
    r = Button::primary("Go").show(hidden);
  });
  EXPECT_TRUE(k.shapes().empty());
  // Only the painting is skipped. The button still takes its 9 + 12 + 9 = 30 points, so the layout
  // around it does not shift when it goes out of view.
  EXPECT_FLOAT_EQ(r.rect.width(), 9 + 12 + 9);
}

}  // namespace
}  // namespace ostrel
