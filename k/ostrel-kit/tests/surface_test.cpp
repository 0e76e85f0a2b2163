// Shadows by elevation, surface outlines, the scrim and its click-away rule, the modal
// content rectangle, inset highlights, rounded vertical gradients, the glass panel and
// dividers.

#include "ostrel/primitives/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"
#include "ui/area.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

// A NaN makes each ordered comparison false, so a guard written as "x <= limit, then skip" would
// let it through. The cases fed with it expect nothing to be painted, which holds the guards to
// the form that rejects it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// 100 x 64 points. The expected coordinates below derive from it: a line at y 21 is one point
// under its top, and x 30 is its left edge plus a radius of 10.
const ui::Rect kRect{{20, 20}, {120, 84}};

// With premultiplied black the colour channels are 0 at any alpha, so alpha alone tells two of
// these shadows apart.
Color32 black_at(std::uint8_t alpha) {
  return Color32::from_rgba_premultiplied(0, 0, 0, alpha);
}

// Elevation is limited to 1, so 5.0 gives the same shadow as 1.0, and 0.01 itself still gives
// none. Alpha scales with it (dark 96 x 0.5 = 48, light 24 x 0.25 = 6) while the blur keeps its
// full value. The offsets fit half the full offset plus the other half times the elevation: light
// 4 + 4 x 0.25 = 5, dark 5 + 5 x 0.5 = 7.5.
TEST(SurfaceShadow, ElevationSetsOffsetBlurAndAlpha) {
  struct Case {
    float elevation;
    bool dark;
    std::optional<ui::Shadow> shadow;
  } cases[] = {
      {0.005f, true, std::nullopt},
      {0.01f, false, std::nullopt},
      {kNan, true, std::nullopt},
      {-3.0f, true, std::nullopt},
      {1.0f, true, ui::Shadow{{0, 10}, 28, 0, black_at(96)}},
      {1.0f, false, ui::Shadow{{0, 8}, 24, 0, black_at(24)}},
      {5.0f, true, ui::Shadow{{0, 10}, 28, 0, black_at(96)}},
      {0.5f, true, ui::Shadow{{0, 8}, 28, 0, black_at(48)}},  // 7.5 rounds to 8
      {0.25f, false, ui::Shadow{{0, 5}, 24, 0, black_at(6)}},
  };
  for (const Case& c : cases) {
    const auto s = surface_shadow(kRect, 12, c.dark, c.elevation);
    // Has to be an ASSERT: once both sides agree, the check on s below also covers the dereference
    // of c.shadow.
    ASSERT_EQ(s.has_value(), c.shadow.has_value()) << c.elevation;
    if (!s) continue;
    EXPECT_EQ(s->shadow, *c.shadow) << c.elevation << " dark " << c.dark;
    EXPECT_EQ(s->rect, kRect);
    EXPECT_EQ(s->corner_radius, ui::CornerRadius::same(12));
  }
  // Full elevation is used here, so the missing shadow can come only from the rectangle: one has
  // no width, the other a NaN edge.
  EXPECT_FALSE(surface_shadow({{0, 0}, {0, 20}}, 4, true, 1.0f));
  EXPECT_FALSE(surface_shadow({{kNan, 0}, {10, 20}}, 4, true, 1.0f));
}

// Level 200 expects the same values as level 2, so a level past the last one takes the strongest
// shadow instead of reading outside the table or wrapping round.
TEST(SurfaceShadow, ThreeFixedElevations) {
  struct Case {
    bool dark;
    std::uint8_t level;
    std::uint8_t alpha;
    float offset, blur;
  } cases[] = {{false, 0, 13, 1, 3},    {false, 1, 12, 2, 10}, {false, 2, 36, 14, 36},
               {true, 0, 64, 1, 4},     {true, 1, 72, 4, 14},  {true, 2, 168, 18, 44},
               {true, 200, 168, 18, 44}};
  for (const Case& c : cases) {
    EXPECT_EQ(elevation_shadow(c.dark, c.level),
              (ui::Shadow{{0, c.offset}, c.blur, 0, black_at(c.alpha)}))
        << int(c.level) << " dark " << c.dark;
  }
  // paint_shadow needs more than a point of box and a visible colour.
  struct Paint {
    ui::Rect rect;
    Color32 colour;
    bool painted;
  } paints[] = {{kRect, black_at(13), true},
                {{{0, 0}, {1, 40}}, black_at(13), false},
                {{{0, 0}, {40, 1}}, black_at(13), false},
                {kRect, Color32::transparent(), false},
                {{{kNan, 0}, {40, 40}}, black_at(13), false}};
  for (const Paint& p : paints) {
    // A fresh harness for each case, so the shape count belongs to one call of paint_shadow.
    KitHarness k;
    // Only the colour is replaced. The transparent case therefore differs from the first one in
    // nothing but its colour.
    ui::Shadow s = elevation_shadow(false, 0);
    s.color = p.colour;
    k.step([&](ui::Ui& ui) { paint_shadow(ui.painter(), p.rect, 6, s); });
    EXPECT_EQ(k.shapes_of<ui::ShadowShape>().size(), p.painted ? 1u : 0u) << p.rect.width();
  }
}

// The two parts are told apart by shape type: the outline is a RectShape, the sheen a
// LineSegmentShape. The sheen needs a dark theme and a width above twice the radius plus 8, so
// radius 10 draws it at 29 points but not at 27. An opacity of 0.01 or NaN drops both.
TEST(Surface, OutlineAndDarkSheenFadeWithOpacity) {
  struct Case {
    ThemeMode mode;
    ui::Rect rect;
    std::uint8_t radius;
    float opacity;
    bool outline, sheen;
  } cases[] = {
      {ThemeMode::Light, kRect, 10, 1.0f, true, false},
      {ThemeMode::Dark, kRect, 10, 1.0f, true, true},
      {ThemeMode::Dark, {{0, 0}, {27, 30}}, 10, 1.0f, true, false},  // 27 is not above 28
      {ThemeMode::Dark, {{0, 0}, {29, 30}}, 10, 1.0f, true, true},
      {ThemeMode::Dark, {{0, 0}, {45, 30}}, 20, 1.0f, true, false},  // 2 x 20 + 8 = 48
      {ThemeMode::Dark, kRect, 10, 0.01f, false, false},
      {ThemeMode::Light, kRect, 10, kNan, false, false},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.settings.mode = c.mode;
    // Taken after the mode is set. The same theme is then used for painting and for the expected
    // outline colour, so the test holds whatever the palette's values are.
    const Theme theme = k.theme();
    k.step([&](ui::Ui& ui) { paint_surface(ui.painter(), c.rect, c.radius, theme, c.opacity); });
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_EQ(rects.size(), c.outline ? 1u : 0u);
    EXPECT_EQ(k.shapes_of<ui::LineSegmentShape>().size(), c.sheen ? 1u : 0u) << c.rect.width();
    if (!c.outline) continue;
    // The outline shape is a stroke without a fill, kept inside the rectangle: it doesn't hide
    // what lies under it and doesn't make the surface larger than c.rect.
    EXPECT_TRUE(rects[0].fill.is_transparent());
    EXPECT_EQ(rects[0].stroke_kind, ui::StrokeKind::inside);
    // The dark outline follows the theme, its border colour moved 7 % towards white. The light one
    // is a fixed colour and ignores theme.border.
    const Color32 want = theme.dark ? mix_colors(theme.border, Color32::white(), 0.07f)
                                    : Color32::from_rgba_unmultiplied(15, 23, 42, 24);
    EXPECT_EQ(rects[0].stroke, (ui::Stroke{1.0f, want}));
  }
  // Half opacity halves the outline's alpha (its colour unmultiplied first) and the sheen.
  KitHarness k;
  k.settings.mode = ThemeMode::Dark;
  const Theme theme = k.theme();
  k.step([&](ui::Ui& ui) { paint_surface(ui.painter(), kRect, 10, theme, 0.5f); });
  const Color32 full = mix_colors(theme.border, Color32::white(), 0.07f);
  // The alpha is scaled and then rounded to the nearest step; an alpha of 255, for instance, would
  // become 127.5 and so 128.
  EXPECT_EQ(k.shapes_of<ui::RectShape>().at(0).stroke.color,
            with_alpha(full, static_cast<std::uint8_t>(std::round(full.a * 0.5f))));
  const auto sheen = k.shapes_of<ui::LineSegmentShape>().at(0);
  // In premultiplied form four equal channels mean white, here at alpha 8.
  EXPECT_EQ(sheen.stroke, (ui::Stroke{1.0f, Color32::from_rgba_premultiplied(8, 8, 8, 8)}));
  // The line leaves out both corners: from 20 + 10 = 30 to 120 - 10 = 110, one point below the top
  // edge.
  EXPECT_EQ(sheen.a, (ui::Vec2{30, 21}));
  EXPECT_EQ(sheen.b, (ui::Vec2{110, 21}));
}

// Opacity scales only the alpha: dark 128 becomes 64 at one half, with the same base colour.
// Nothing is drawn at 0.002, nor when either side is just 2 points, even at full opacity.
TEST(Scrim, DimsByModeAndOpacity) {
  struct Case {
    bool dark;
    float opacity;
    ui::Rect rect;
    std::optional<Color32> fill;
  } cases[] = {
      {true, 1.0f, kRect, Color32::from_rgba_unmultiplied(8, 10, 14, 128)},
      {false, 1.0f, kRect, Color32::from_rgba_unmultiplied(15, 20, 30, 52)},
      {true, 0.5f, kRect, Color32::from_rgba_unmultiplied(8, 10, 14, 64)},
      {true, 0.002f, kRect, std::nullopt},
      {true, 1.0f, {{0, 0}, {2, 50}}, std::nullopt},
      {true, 1.0f, {{0, 0}, {50, 2}}, std::nullopt},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.step([&](ui::Ui& ui) { paint_scrim(ui.painter(), c.rect, 8, c.dark, c.opacity); });
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_EQ(rects.size(), c.fill ? 1u : 0u) << c.opacity;
    if (c.fill) {
      EXPECT_EQ(rects[0].fill, *c.fill);
    }
  }
}

// A modal on a 400 x 300 screen: the scrim covers the screen on the background layer, the
// sheet is an area above it and another popup floats at the top left.
class ScrimDismissTest : public ::testing::Test {
 protected:
  // Places the points used in the gestures: (50, 250) and (60, 260) lie on the bare scrim, (150,
  // 150) on the sheet, (100, 150) exactly on its left edge and (20, 20) on the other popup.
  const ui::Rect content{{100, 100}, {300, 200}};
  const ui::Id modal = ui::Id::from("sheet");
  KitHarness k{{400, 300}};
  // The result of the latest frame only. Each call of frame() overwrites it, so a test that spans
  // several frames must read it after each one.
  bool dismissed = false;

  // One frame of the modal. The scrim takes its response first, across the whole screen, then the
  // two areas are laid over it, and scrim_dismissed judges that response last, when everything is
  // in place.
  void frame() {
    k.step([&](ui::Ui& ui) {
      const ui::Response scrim =
          ui.interact(ui.ctx().screen_rect(), ui::Id::from("scrim"), ui::Sense::click_only());
      ui::Area(ui::Id::from("sheet-area"))
          .fixed_pos(content.min)
          .fixed_size(content.size())
          .show(ui.ctx(), [&](ui::Ui& sheet) {
            // The sheet is filled with a widget that senses clicks, so a press there has something
            // above the scrim to land on. The popup below does the same.
            sheet.allocate_response(content.size(), ui::Sense::click_only());
          });
      ui::Area(ui::Id::from("other-popup"))
          .order(ui::Order::foreground)
          .fixed_pos({10, 10})
          .fixed_size({60, 40})
          .show(ui.ctx(), [&](ui::Ui& popup) {
            popup.allocate_response({60, 40}, ui::Sense::click_only());
          });
      dismissed = scrim_dismissed(ui.ctx(), modal, scrim, content);
    });
  }
  // Press at a, release at b (one frame each); whether either frame dismissed.
  bool gesture(ui::Vec2 a, ui::Vec2 b) {
    // The press gets a frame of its own because arming and dismissing are separate steps: the flag
    // is stored in the frame of the press and has to survive until the frame of the release.
    k.h.move_to(a);
    k.h.press();
    frame();
    // Saved before the second frame overwrites it; a dismissal on the press itself would otherwise
    // go unnoticed.
    bool any = dismissed;
    k.h.move_to(b);
    k.h.release();
    frame();
    return any || dismissed;
  }
  // Reads the flag that scrim_dismissed keeps in the context's state under a key derived from the
  // modal's id. A flag that was never written counts as not armed.
  bool armed() {
    return state::read_or<bool>(k.h.ctx(), key_child(modal, keys::kScrimArmed), false);
  }
  // Lays everything out once before a test sends its first press, so that the widgets already have
  // their places.
  void SetUp() override { frame(); }
};

// Each gesture begins on the bare scrim, so the press arms and the release point decides.
// Dismissing must also clear the flag, or a later release could close the modal without a press of
// its own.
TEST_F(ScrimDismissTest, PressAndReleaseOutsideTheContentDismiss) {
  EXPECT_TRUE(gesture({50, 250}, {60, 260}));
  EXPECT_FALSE(armed());
  // Released on the sheet after a press on the scrim: the sheet keeps it.
  EXPECT_FALSE(gesture({50, 250}, {150, 150}));
  // Released over the other popup: outside the content, so the armed press dismisses.
  EXPECT_TRUE(gesture({50, 250}, {20, 20}));
}

TEST_F(ScrimDismissTest, PressInsideOrOnAnotherPopupNeverArms) {
  // These three end on the same bare scrim point that dismisses in the test above. Only where the
  // press began can make the difference.
  EXPECT_FALSE(gesture({150, 150}, {50, 250}));  // drag out of the sheet
  EXPECT_FALSE(gesture({100, 150}, {50, 250}));  // the sheet's edge counts as inside
  EXPECT_FALSE(gesture({20, 20}, {50, 250}));    // a press on the other popup
  // The press is held here to look at the flag in between; after the release it could read false
  // for either reason.
  k.h.move_to({20, 20});
  k.h.press();
  frame();
  EXPECT_FALSE(armed());
  k.h.release();
  frame();
  // Moving about without pressing does nothing.
  k.h.move_to({50, 250});
  frame();
  EXPECT_FALSE(dismissed);
}

// Enter on the focused scrim is a click without a pointer press, so no armed flag precedes it. It
// has to dismiss all the same and leave no flag behind.
TEST_F(ScrimDismissTest, KeyboardActivationOfTheScrimDismisses) {
  k.h.ctx().request_focus(ui::Id::from("scrim"));
  frame();
  // With the pointer gone, no pointer position can account for the dismissal; it has to come from
  // the key.
  k.h.pointer_gone();
  k.h.key_press(ui::Key::enter);
  frame();
  EXPECT_TRUE(dismissed);
  EXPECT_FALSE(armed());
}

// On 100 x 50 a tenth gives margins of 10 and 5. On 800 x 600 it would give 80 and 60, so the
// limits 12 and 8 apply. On 30 x 30 margins of 3 leave 24, which is raised to 32 from the same top
// left corner, hence the 35.
TEST(ModalContentRect, MarginsAreATenthUpTo12By8AndTheRectIsAtLeast32) {
  struct Case {
    ui::Vec2 screen;
    ui::Rect want;
  } cases[] = {
      {{100, 50}, {{10, 5}, {90, 45}}},
      {{800, 600}, {{12, 8}, {788, 592}}},
      {{30, 30}, {{3, 3}, {35, 35}}},  // 32 x 32, past the screen's edge
  };
  for (const Case& c : cases) {
    KitHarness k(c.screen);
    ui::Rect got;
    k.step([&](ui::Ui& ui) { got = modal_content_rect(ui.ctx()); });
    EXPECT_EQ(got, c.want) << c.screen.x;
  }
}

// Each end is set in by the radius of its own top corner: 20 + 10 = 30 on the left, 120 - 4 = 116
// on the right. The bottom radii of 30 have no effect. Alpha 80 x 0.55 = 44. No line is drawn when
// too little length remains, as with 30 - 14 - 14 = 2, or when the box is only 3 high.
TEST(InsetHighlight, RunsBetweenTheTopCornersAtFiftyFivePercentAlpha) {
  struct Case {
    ui::Rect rect;
    ui::CornerRadius radii;
    Color32 colour;
    std::optional<ui::LineSegmentShape> line;
  } cases[] = {
      {kRect, ui::CornerRadius{10, 4, 30, 30}, Color32::from_rgba_unmultiplied(255, 255, 255, 80),
       ui::LineSegmentShape{
           {30, 21}, {116, 21}, {1, Color32::from_rgba_unmultiplied(255, 255, 255, 44)}}},
      // Radii under 2 keep 2 points of margin; the alpha never drops to 0.
      {kRect, ui::CornerRadius{}, Color32::from_rgba_unmultiplied(255, 255, 255, 1),
       ui::LineSegmentShape{
           {22, 21}, {118, 21}, {1, Color32::from_rgba_unmultiplied(255, 255, 255, 1)}}},
      {{{0, 0}, {4, 30}}, {}, Color32::white(), std::nullopt},
      {{{0, 0}, {30, 3}}, {}, Color32::white(), std::nullopt},
      {{{0, 0}, {30, 20}}, ui::CornerRadius{14, 14, 0, 0}, Color32::white(), std::nullopt},
      {kRect, {}, Color32::transparent(), std::nullopt},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.step([&](ui::Ui& ui) { paint_inset_highlight(ui.painter(), c.rect, c.radii, c.colour); });
    const auto lines = k.shapes_of<ui::LineSegmentShape>();
    ASSERT_EQ(lines.size(), c.line ? 1u : 0u) << c.rect.width();
    if (!c.line) continue;
    EXPECT_EQ(lines[0].a, c.line->a);
    EXPECT_EQ(lines[0].b, c.line->b);
    EXPECT_EQ(lines[0].stroke, c.line->stroke);
  }
}

// Holds both kinds of shape because a gradient comes out as a mesh, as one plain rectangle or as
// nothing, and the tests check which.
struct Gradient {
  std::vector<ui::MeshShape> meshes;
  std::vector<ui::RectShape> rects;
};

// Paints in a harness of its own, so the lists hold the shapes of this single call.
Gradient paint_gradient(ui::Rect rect, ui::CornerRadius radii, Color32 top, Color32 bottom) {
  KitHarness k;
  k.step([&](ui::Ui& ui) { paint_vertical_gradient(ui.painter(), rect, radii, top, bottom); });
  return {k.shapes_of<ui::MeshShape>(), k.shapes_of<ui::RectShape>()};
}

TEST(VerticalGradient, SquareCornersGiveATopRow31MiddleRowsAndABottomRow) {
  const Color32 red = Color32::from_rgb(255, 0, 0), blue = Color32::from_rgb(0, 0, 255);
  const Gradient g = paint_gradient({{0, 0}, {100, 64}}, {}, red, blue);
  ASSERT_EQ(g.meshes.size(), 1u);
  const ui::Mesh& m = *g.meshes[0].mesh;
  // Every row has two vertices, the left one at index 2 x row and the right one after it. The 33
  // rows enclose 32 bands of two triangles each, which makes 6 indices a band.
  ASSERT_EQ(m.vertices.size(), 2u * 33u);
  EXPECT_EQ(m.indices.size(), 32u * 6u);
  for (std::size_t row = 0; row < 33; ++row) {
    EXPECT_FLOAT_EQ(m.vertices[2 * row].pos.y, 2.0f * static_cast<float>(row));
    EXPECT_EQ(m.vertices[2 * row].pos.x, 0.0f);
    EXPECT_EQ(m.vertices[2 * row + 1].pos.x, 100.0f);
  }
  EXPECT_EQ(m.vertices.front().color, red);
  EXPECT_EQ(m.vertices.back().color, blue);
  // Smoothstep: halfway down is halfway, a quarter down is 15.625 % of the way.
  EXPECT_EQ(m.vertices[2 * 16].color, Color32::from_rgb(128, 0, 128));
  // With t = 0.25, 3t^2 - 2t^3 = 0.1875 - 0.03125 = 0.15625. Times 255 that is 39.8, so blue is 40
  // and red 215.
  EXPECT_EQ(m.vertices[2 * 8].color, Color32::from_rgb(215, 0, 40));
}

// The radii run top left, top right, bottom left, bottom right. Left and right edges are inset
// separately, so the square top right corner stays at x 100 while the top left one starts at 10.
TEST(VerticalGradient, RowsFollowTheCornerArcs) {
  const Color32 a = Color32::from_rgb(10, 10, 10), b = Color32::from_rgb(250, 250, 250);
  // 9 rows down the top arc, 31 in the middle, 9 up the bottom arc.
  const Gradient g = paint_gradient({{0, 0}, {100, 64}}, ui::CornerRadius{10, 0, 0, 6}, a, b);
  ASSERT_EQ(g.meshes.size(), 1u);
  const auto& v = g.meshes[0].mesh->vertices;
  ASSERT_EQ(v.size(), 2u * 49u);
  EXPECT_FLOAT_EQ(v[0].pos.x, 10.0f);  // the top row starts where the arc does
  EXPECT_FLOAT_EQ(v[1].pos.x, 100.0f);
  EXPECT_FLOAT_EQ(v[2 * 8].pos.y, 10.0f);  // end of the top arc: the full width
  EXPECT_FLOAT_EQ(v[2 * 8].pos.x, 0.0f);
  EXPECT_FLOAT_EQ(v.back().pos.y, 64.0f);
  EXPECT_FLOAT_EQ(v.back().pos.x, 94.0f);  // the south-east corner pulls the right side in
  EXPECT_FLOAT_EQ(v[v.size() - 2].pos.x, 0.0f);
  // An arc row in between: inset r - sqrt(r^2 - (r - d)^2).
  const float d = v[2 * 4].pos.y;
  EXPECT_NEAR(v[2 * 4].pos.x, 10.0f - std::sqrt(100.0f - (10.0f - d) * (10.0f - d)), 1e-4f);

  // Radii beyond half the shorter side are limited to it; the arcs then meet and the
  // shared row is kept once.
  const Gradient pill = paint_gradient({{0, 0}, {100, 20}}, ui::CornerRadius::same(100), a, b);
  ASSERT_EQ(pill.meshes.size(), 1u);
  // The radius of 100 is cut to 10, half of the height 20. The two arcs fill that height without
  // middle rows: 9 + 9 - 1 = 17.
  EXPECT_EQ(pill.meshes[0].mesh->vertices.size(), 2u * 17u);
}

// Equal colours fall back to one filled rectangle that keeps the radii. A side of half a point or
// a NaN edge gives no shape of either kind, although the two colours differ there.
TEST(VerticalGradient, EqualColoursOrTinyRectanglesNeedNoMesh) {
  const Color32 c = Color32::from_rgb(40, 80, 120);
  const Gradient same = paint_gradient(kRect, ui::CornerRadius::same(8), c, c);
  EXPECT_TRUE(same.meshes.empty());
  ASSERT_EQ(same.rects.size(), 1u);
  EXPECT_EQ(same.rects[0].fill, c);
  EXPECT_EQ(same.rects[0].corner_radius, ui::CornerRadius::same(8));
  for (ui::Rect tiny : {ui::Rect{{0, 0}, {0.5f, 40}}, ui::Rect{{0, 0}, {40, 0.5f}},
                        ui::Rect{{kNan, 0}, {40, 40}}}) {
    const Gradient g = paint_gradient(tiny, {}, c, Color32::white());
    EXPECT_TRUE(g.meshes.empty() && g.rects.empty());
  }
}

// The expected colours show what comes from where: the panel's base fill is fixed for each mode,
// while wash and outlines take the tint with an alpha of their own.
TEST(GlassPanel, WashOutlineHighlightAndCaptionPill) {
  for (bool dark : {false, true}) {
    KitHarness k;
    const Color32 tint = Color32::from_rgb(40, 120, 240);
    k.step([&](ui::Ui& ui) {
      paint_glass_panel(ui.painter(), {{0, 0}, {400, 200}}, 14, dark, tint, "Drop");
    });
    const auto rects = k.shapes_of<ui::RectShape>();
    // Panel fill, panel outline, pill fill, pill outline.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].fill, dark ? Color32::from_rgba_unmultiplied(11, 13, 18, 172)
                                  : Color32::from_rgba_unmultiplied(242, 245, 250, 188));
    EXPECT_EQ(rects[1].stroke.color, with_alpha(tint, dark ? 110 : 130));
    const auto mesh = k.shapes_of<ui::MeshShape>();
    // The wash is the one gradient, fading downwards from alpha 28 to 8 in dark mode and from 20
    // to 6 in light.
    ASSERT_EQ(mesh.size(), 1u);
    EXPECT_EQ(mesh[0].mesh->vertices.front().color, with_alpha(tint, dark ? 28 : 20));
    EXPECT_EQ(mesh[0].mesh->vertices.back().color, with_alpha(tint, dark ? 8 : 6));
    // "Drop" at 15 points in the test font: 30 x 15, so the pill is 70 x 37, centred.
    const ui::Rect pill{{165, 81.5f}, {235, 118.5f}};
    // The pill adds 20 points on each side of the text and 11 above and below. Centred on (200,
    // 100) it starts at (165, 81.5), which puts the text at (185, 92.5).
    EXPECT_EQ(rects[2].rect, pill);
    EXPECT_EQ(rects[2].corner_radius, ui::CornerRadius::same(12));
    EXPECT_EQ(rects[3].stroke.color, with_alpha(tint, dark ? 125 : 145));
    const auto shadows = k.shapes_of<ui::ShadowShape>();
    // Panel and pill share a single shadow between them, of the strongest fixed level.
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0].shadow, elevation_shadow(dark, 2));
    EXPECT_EQ(k.shapes_of<ui::LineSegmentShape>().size(), 2u);  // panel and pill highlights
    const auto text = k.shapes_of<ui::TextShape>();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].pos, (ui::Vec2{185, 92.5f}));
  }
  // Without a caption there is no pill.
  KitHarness k;
  // An empty caption removes the pill's fill, outline and text together; the panel's own fill and
  // outline remain.
  k.step([&](ui::Ui& ui) {
    paint_glass_panel(ui.painter(), {{0, 0}, {400, 200}}, 14, false, Color32::white(), "");
  });
  EXPECT_EQ(k.shapes_of<ui::RectShape>().size(), 2u);
  EXPECT_TRUE(k.shapes_of<ui::TextShape>().empty());
}

TEST(Divider, TakesTheAvailableWidthOnePointHigh) {
  KitHarness k;
  const Theme theme = k.theme();
  ui::Response wide, narrow;
  k.step([&](ui::Ui& ui) {
    wide = divider(ui, theme);
    // A child with only a quarter of a point of room: the divider still takes a width of 1, so it
    // doesn't vanish in a collapsed column.
    ui::Ui thin = ui.child({{0, 50}, {0.25f, 80}}, ui::Layout::top_down());
    narrow = divider(thin, theme);
  });
  EXPECT_EQ(wide.rect, (ui::Rect{{0, 0}, {400, 1}}));
  EXPECT_EQ(narrow.rect.width(), 1.0f);
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].fill, theme.border);
  EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius{});
}

}  // namespace
}  // namespace ostrel
