// The icon button: size classes, the icon's square (a custom painter tells where and in
// which colour it would be drawn), the hover-driven colours, the dot, the focus ring and
// the tooltip.

#include "ostrel/components/icon_button.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

// What the custom painter was handed in the last frame.
struct Seen {
  ui::Rect square = ui::Rect::nothing();
  Color32 colour;
};

// The painter keeps a reference to seen, so that object must outlive every use of the button.
IconButton spy(Seen& seen, std::string label = "Mute") {
  return IconButton(
      [&seen](const ui::Painter&, ui::Rect square, Color32 colour) {
        seen.square = square;
        seen.colour = colour;
      },
      std::move(label));
}

TEST(IconButton, SizeClassesAndTheTintedIcon) {
  const Color32 tint = Color32::from_rgb(90, 200, 250);
  // Comfortable spacing enlarges Standard from 24 to 28 but leaves Small at 24. A least width of
  // 40 widens the button without touching its icon, and a NaN width has no effect. For the tinted
  // Large button 17.5 × 1.18 = 20.65, well under its limit of 34 − 3 = 31.
  struct Case {
    IconButtonSize size;
    bool comfortable, tinted;
    float min_width;
    float width, height, icon;
  } cases[] = {
      {IconButtonSize::Standard, false, false, 0, 24, 24, 14.5f},
      {IconButtonSize::Standard, true, false, 0, 28, 28, 16},
      {IconButtonSize::Small, true, false, 0, 24, 24, 14},
      {IconButtonSize::Medium, false, false, 0, 28, 28, 16},
      {IconButtonSize::Toolbar, false, false, 0, 30, 26, 15.5f},
      {IconButtonSize::Large, false, false, 0, 34, 34, 17.5f},
      // A tint grows the icon by 18 %, within 3 points of the height.
      {IconButtonSize::Large, false, true, 0, 34, 34, 20.65f},
      {IconButtonSize::Small, false, true, 0, 24, 24, 16.52f},
      {IconButtonSize::Medium, false, true, 0, 28, 28, 18.88f},
      {IconButtonSize::Small, false, false, 40, 40, 24, 14},
      {IconButtonSize::Small, false, false, std::numeric_limits<float>::quiet_NaN(), 24, 24, 14},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.settings.comfortable = c.comfortable;
    Seen seen;
    IconButton b = spy(seen);
    b.size(c.size).min_width(c.min_width);
    if (c.tinted) b.tint(tint);
    ui::Response r;
    k.step([&](ui::Ui& ui) { r = b.show(ui); });
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << int(c.size);
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << int(c.size);
    EXPECT_NEAR(seen.square.width(), c.icon, 1e-5f) << int(c.size) << " tinted " << c.tinted;
    EXPECT_NEAR(seen.square.height(), c.icon, 1e-5f);
    // Centred; a tinted cap lifts its icon 0.7 points.
    const ui::Vec2 centre = r.rect.center() + ui::Vec2{0, c.tinted ? -0.7f : 0.0f};
    EXPECT_NEAR(seen.square.center().x, centre.x, 1e-5f);
    EXPECT_NEAR(seen.square.center().y, centre.y, 1e-5f);
  }
}

TEST(IconButton, GhostAtRestIsClearAndMutedAndHoverBringsFullText) {
  KitHarness k;
  // With reduced motion the hover colours must be reached within one frame, which is why single
  // frames are enough for the exact comparisons below.
  k.settings.reduced_motion = true;
  const Theme theme = k.theme();
  Seen seen;
  ui::Response r;
  auto frame = [&] { k.step([&](ui::Ui& ui) { r = spy(seen).show(ui); }); };
  frame();
  EXPECT_TRUE(k.shapes_of<ui::RectShape>().empty());  // transparent face: nothing drawn
  EXPECT_EQ(seen.colour, theme.text_muted);
  k.h.move_to(r.rect.center());
  frame();
  EXPECT_EQ(seen.colour, theme.text);
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].fill, theme.hover);
  // Pressed: the hover fill shaded.
  k.h.press();
  frame();
  // at() throws when nothing was drawn, where an index would read past the end.
  EXPECT_EQ(k.shapes_of<ui::RectShape>().at(0).fill, shade_color(theme.hover, theme.dark, 0.08f));
  k.h.release();
  frame();
  // Selected: the palette's selected content, and an icon colour wins over it.
  KitHarness s;
  Seen chosen;
  // A new harness has no pointer over the button, so the colour here comes from the selection and
  // not from hovering.
  s.step([&](ui::Ui& ui) { spy(chosen).selected(true).show(ui); });
  EXPECT_EQ(chosen.colour, s.theme().accent_text);
  s.step([&](ui::Ui& ui) { spy(chosen).icon_color(Color32::from_rgb(1, 2, 3)).show(ui); });
  EXPECT_EQ(chosen.colour, Color32::from_rgb(1, 2, 3));
}

TEST(IconButton, FillOverrideReplacesTheTintedFill) {
  const Color32 tint = Color32::from_rgb(90, 200, 250);
  // The word override is special only after a member function's declarator, so it can name a
  // variable here.
  const Color32 override = Color32::from_rgb(40, 60, 80);
  for (bool tinted : {false, true}) {
    KitHarness k;
    k.step([&](ui::Ui& ui) {
      IconButton b(Icon::Play, "Play");
      b.fill_override(override).variant(ControlVariant::Secondary).size(IconButtonSize::Large);
      if (tinted) b.tint(tint);
      b.show(ui);
    });
    const auto meshes = k.shapes_of<ui::MeshShape>();
    ASSERT_EQ(meshes.size(), 1u);
    const Color32 first = meshes[0].mesh->vertices[1].color;
    if (tinted) {
      // The cap's first gloss row is the fill 55 % towards white.
      EXPECT_EQ(first, override.lerp_to(Color32::white(), 0.55f));
    } else {
      // Without a tint the override is not used: the default bevel.
      EXPECT_EQ(first, Color32::from_rgba_premultiplied(18, 18, 18, 18));
    }
  }
}

TEST(IconButton, DotStaysFourPointsInsideTheTopRightCorner) {
  for (IconButtonSize size :
       {IconButtonSize::Small, IconButtonSize::Toolbar, IconButtonSize::Large}) {
    for (bool tinted : {false, true}) {
      KitHarness k;
      ui::Response r;
      k.step([&](ui::Ui& ui) {
        IconButton b(Icon::Bell, "Alerts");
        b.size(size).dot(DotTone::Danger);
        if (tinted) b.tint(Color32::from_rgb(200, 80, 80));
        r = b.show(ui);
      });
      // The dot is the last two circles (the bell has its own clapper).
      auto circles = k.shapes_of<ui::CircleShape>();
      // Must come before the two circles are copied, because end() − 2 is not a valid iterator
      // when there are fewer.
      ASSERT_GE(circles.size(), 2u);
      const std::vector<ui::CircleShape> dots(circles.end() - 2, circles.end());
      // A disc of radius 4 in the surface colour lies under the coloured dot of 2.75 and leaves a
      // rim of 1.25 points around it.
      EXPECT_EQ(dots[0].fill, k.theme().surface);
      EXPECT_EQ(dots[0].radius, 4.0f);
      EXPECT_EQ(dots[1].fill, k.theme().danger);
      EXPECT_EQ(dots[1].radius, 2.75f);
      // Four points is also the radius of the lower disc, so a centre this far from the edges
      // keeps the whole mark inside the button.
      EXPECT_LE(dots[1].center.x, r.rect.max.x - 4.0f) << int(size);
      EXPECT_GE(dots[1].center.y, r.rect.min.y + 4.0f) << int(size);
    }
  }
  // Small: the icon's corner (19.5 + 0.5) is further in than the limit.
  KitHarness k;
  k.step([&](ui::Ui& ui) {
    IconButton(Icon::Play, "").size(IconButtonSize::Small).dot(DotTone::Accent).show(ui);
  });
  EXPECT_EQ(k.shapes_of<ui::CircleShape>().back().center, (ui::Vec2{19.5f, 5.5f}));
}

TEST(IconButton, FocusRingLiesInsideAndTakesTheVariantsColour) {
  for (ControlVariant v : {ControlVariant::Ghost, ControlVariant::Primary}) {
    KitHarness k;
    ui::Response r;
    auto frame = [&] {
      k.step([&](ui::Ui& ui) { r = IconButton(Icon::Settings, "Settings").variant(v).show(ui); });
    };
    frame();
    // The focus is asked for through the first frame's response, and the second frame draws the
    // ring.
    r.request_focus();
    frame();
    std::vector<ui::RectShape> rings;
    // The ring is told from the button's other rectangles by its stroke width.
    for (const auto& s : k.shapes_of<ui::RectShape>())
      if (s.stroke.width == 1.5f) rings.push_back(s);
    ASSERT_EQ(rings.size(), 1u);
    // Half of the 1.5 stroke is 0.75, so the ring's outer edge falls on the button's edge and does
    // not reach beyond it.
    EXPECT_EQ(rings[0].rect, r.rect.shrink(0.75f));
    EXPECT_EQ(rings[0].stroke.color,
              v == ControlVariant::Ghost ? k.theme().accent : k.theme().text);
    EXPECT_EQ(rings[0].corner_radius, ui::CornerRadius::same(4));
  }
}

TEST(IconButton, TooltipOnlyWithALabelAndTheLabelNamesTheButton) {
  for (const char* label : {"Settings", ""}) {
    KitHarness k;
    k.h.ctx().enable_accessibility(true);
    ui::Response r;
    auto frame = [&] {
      k.step([&](ui::Ui& ui) { r = IconButton(Icon::Settings, label).selected(true).show(ui); });
    };
    frame();
    k.h.move_to(r.rect.center());
    frame();
    // Lets a second pass with the pointer at rest, so that a delayed tooltip has time to appear.
    k.h.advance(1.0);
    frame();
    frame();
    // Either sign counts as a tooltip: a response under its id, or any text drawn, since the
    // button itself shows an icon and no text.
    const bool tip = k.h.ctx().read_response(r.id.with("tooltip")).has_value() ||
                     !k.clipped_of<ui::TextShape>().empty();
    EXPECT_EQ(tip, label[0] != '\0') << label;
    const ui::AccessNode* node = k.h.access_node(r.id);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role, ui::Role::button);
    // An empty label is still passed on as an empty string and not left out.
    EXPECT_EQ(node->label, std::optional<std::string>(label));
    EXPECT_EQ(node->selected, std::optional<bool>(true));
  }
}

}  // namespace
}  // namespace ostrel
