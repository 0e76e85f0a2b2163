// The hardware-style fader and grip handle painters: the tick scale, the groove and its
// colours, the cap at the position with its hover look, what bad input draws (nothing),
// and the handle's limits and state colours.

#include "ostrel/primitives/fader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const FaderColours kColours{Color32::from_rgb(40, 200, 120), Color32::from_rgb(240, 90, 40)};

// Builds a response by hand, so the hover, drag and focus looks can be painted without moving a
// pointer or running a real interaction.
ui::Response state(bool hovered, bool dragged = false, bool focused = false) {
  ui::Response r;
  r.hovered = hovered;
  r.dragged = dragged;
  r.has_focus = focused;
  return r;
}

class FaderPaint : public ::testing::Test {
 protected:
  KitHarness k{{400, 100}};
  // The rectangle starts at x = 10 and spans y 20 to 60, so the groove lies at y = 40. The track
  // is 6 points shorter at each end: a width of 200 gives 16 to 204. The coordinates below follow
  // from this.
  void paint(float width, float t, const ui::Response& r = {}) {
    k.step([&](ui::Ui& ui) { paint_fader(ui, {{10, 20}, {10 + width, 60}}, kColours, t, r); });
  }
  // The upper halves of the ticks (the lower halves mirror them below the groove).
  std::vector<ui::LineSegmentShape> ticks() {
    std::vector<ui::LineSegmentShape> out;
    // A tick is a vertical line whose inner end lies exactly 3 points above the groove. The cap's
    // indicator is vertical as well but ends below the groove, so this test leaves it out.
    for (const auto& s : k.shapes_of<ui::LineSegmentShape>())
      if (s.a.x == s.b.x && s.b.y == 40.0f - 3.0f) out.push_back(s);
    return out;
  }
  std::vector<ui::LineSegmentShape> lower_ticks() {
    std::vector<ui::LineSegmentShape> out;
    // The lower half starts 3 points below the groove, so here it is the line's first end that is
    // compared.
    for (const auto& s : k.shapes_of<ui::LineSegmentShape>())
      if (s.a.x == s.b.x && s.a.y == 40.0f + 3.0f) out.push_back(s);
    return out;
  }
};

TEST_F(FaderPaint, TickScaleHas20Or40DivisionsWithMajorsEvery5Or10) {
  struct Case {
    float width;
    // The scale switches at a width of 190. Both versions have five major ticks, 0, 5, 10, 15 and
    // 20 against 0, 10, 20, 30 and 40; the wider one just has more minor ticks between them.
    std::size_t ticks, major_every;
  } cases[] = {{180, 21, 5}, {189.5f, 21, 5}, {190, 41, 10}, {200, 41, 10}};
  for (bool dark : {false, true}) {
    k.settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    // Minor ticks take a light or dark base colour from the theme, while major ticks take the
    // fader's own colours and look the same in both.
    const std::uint8_t r = dark ? 219 : 9, g = dark ? 218 : 13, b = dark ? 201 : 17;
    for (const Case& c : cases) {
      paint(c.width, 0.5f);
      const auto upper = ticks();
      ASSERT_EQ(upper.size(), c.ticks) << c.width;
      ASSERT_EQ(lower_ticks().size(), c.ticks) << c.width;
      // The first and last ticks sit on the track's ends. At a width of 200 the span is 188, and
      // 40 divisions make a step of 4.7.
      const float a = 16, span = c.width - 12;
      const float n = static_cast<float>(c.ticks - 1);
      for (std::size_t i = 0; i < c.ticks; ++i) {
        const auto& tick = upper[i];
        EXPECT_NEAR(tick.a.x, a + span * static_cast<float>(i) / n, 1e-4f);
        const bool major = i % c.major_every == 0;
        // Being major is decided before even or odd: with majors every 5, tick 5 is odd yet
        // reaches the full 10.5. Among the minor ticks the even ones are longer and stronger, with
        // alpha 130 against 74.
        const float reach = major ? 10.5f : i % 2 == 0 ? 8.0f : 6.1f;
        EXPECT_FLOAT_EQ(tick.a.y, 40 - reach) << c.width << " tick " << i;
        EXPECT_EQ(tick.stroke.width, major ? 1.5f : 1.0f) << i;
        const Color32 colour =
            major ? mix_colors(kColours.start, kColours.end, static_cast<float>(i) / n)
                  : Color32::from_rgba_unmultiplied(r, g, b, i % 2 == 0 ? 130 : 74);
        EXPECT_EQ(tick.stroke.color, colour) << c.width << " tick " << i;
      }
    }
  }
}

TEST_F(FaderPaint, GrooveColouredFromEachEndUpToTheCap) {
  paint(200, 0.25f);
  std::vector<ui::LineSegmentShape> horizontal;
  // The ticks and the indicator are vertical, so this keeps just the groove's lines, in the order
  // they were painted.
  for (const auto& s : k.shapes_of<ui::LineSegmentShape>())
    if (s.a.y == s.b.y) horizontal.push_back(s);
  ASSERT_EQ(horizontal.size(), 4u);
  // a = 16, b = 204; the cap at 16 + 0.25 x 188 = 63.
  EXPECT_EQ(horizontal[0].a, (ui::Vec2{14, 41}));
  // The light line lies 1 point below the groove and runs 2 points past the track at each end,
  // from 14 to 206.
  EXPECT_EQ(horizontal[0].b, (ui::Vec2{206, 41}));
  EXPECT_EQ(horizontal[0].stroke,
            (ui::Stroke{5, Color32::from_rgba_unmultiplied(255, 255, 255, 70)}));
  EXPECT_EQ(horizontal[1].stroke, (ui::Stroke{5, Color32::from_rgb(9, 13, 17)}));
  // Both coloured lines start at the cap and run outwards, so this one goes from right to left. An
  // exact comparison has to keep that direction.
  EXPECT_EQ(horizontal[2].a, (ui::Vec2{63, 40}));
  EXPECT_EQ(horizontal[2].b, (ui::Vec2{16, 40}));
  EXPECT_EQ(horizontal[2].stroke, (ui::Stroke{1.3f, scale_color(kColours.start, 0.68f)}));
  EXPECT_EQ(horizontal[3].b, (ui::Vec2{204, 40}));
  EXPECT_EQ(horizontal[3].stroke, (ui::Stroke{1.3f, scale_color(kColours.end, 0.68f)}));
}

TEST_F(FaderPaint, CapGrowsAndItsIndicatorTurnsWhiteWhenActive) {
  struct Case {
    ui::Response response;
    // Hover, drag or focus alone is enough for the larger cap. The half height also tells the
    // checks below whether the case counts as active.
    float half;
  } cases[] = {{state(false), 11},
               {state(true), 12},
               {state(false, true), 12},
               {state(false, false, true), 12}};
  for (const Case& c : cases) {
    paint(200, 0.0f, c.response);
    const float p = 16;  // t = 0: the left end of the track
    // The cap is centred on the position and 11 points wide in each state; just its height grows,
    // from 22 to 24.
    const ui::Rect cap{{p - 5.5f, 40 - c.half}, {p + 5.5f, 40 + c.half}};
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].rect, cap.translate({1, 1.5f}).expand(1));
    EXPECT_EQ(rects[0].fill, Color32::from_rgba_unmultiplied(0, 0, 0, 168));
    EXPECT_EQ(rects[1].rect, cap.expand(0.6f));
    EXPECT_EQ(rects[2].rect, (ui::Rect{{p - 1.8f, cap.min.y}, {p + 1.8f, cap.max.y}}));  // slot
    const auto meshes = k.shapes_of<ui::MeshShape>();
    ASSERT_EQ(meshes.size(), 1u);
    const auto& v = meshes[0].mesh->vertices;
    ASSERT_EQ(v.size(), 16u);
    // The vertices are checked against the cap of this case, half a point inside its top and
    // bottom, so the shading has to grow along with it. The second one lies 13% in from the left:
    // 0.13 x 11 = 1.43.
    EXPECT_EQ(v[1].pos, (ui::Vec2{cap.min.x + 0.13f * 11, cap.min.y + 0.5f}));
    EXPECT_EQ(v[1].color, Color32::from_rgb(240, 240, 240));
    EXPECT_EQ(v[9].pos.y, cap.max.y - 0.5f);
    EXPECT_EQ(v[9].color, Color32::from_rgba_unmultiplied(180, 180, 180, 191));
    const auto lines = k.shapes_of<ui::LineSegmentShape>();
    // The indicator is painted last, over the cap, which is why the last line is the one to look
    // at.
    const ui::LineSegmentShape& indicator = lines.back();
    EXPECT_EQ(indicator.a, (ui::Vec2{p, cap.min.y + 1}));
    EXPECT_EQ(indicator.b, (ui::Vec2{p, cap.max.y - 1}));
    const bool active = c.half == 12;
    EXPECT_EQ(indicator.stroke,
              (ui::Stroke{1.4f, active ? Color32::white() : kColours.start}));  // mix at t = 0
  }
}

TEST_F(FaderPaint, NothingForABadPositionOrAnEmptyTrack) {
  struct Case {
    float width, t;
  } cases[] = {{200, kNaN}, {200, std::numeric_limits<float>::infinity()}, {12, 0.5f}, {8, 0.5f}};
  for (const Case& c : cases) {
    paint(c.width, c.t, state(true));
    EXPECT_TRUE(k.shapes().empty()) << c.width << " " << c.t;
  }
  paint(200, 1.7f);  // beyond the end: the cap stops at the right end
  // 204 is the track's right end, 10 + 200 - 6.
  EXPECT_EQ(k.shapes_of<ui::LineSegmentShape>().back().a.x, 204.0f);
}

TEST(SliderHandle, StaysInsideTheSliderAndNeedsRoomFor18Points) {
  struct Case {
    float left, right, x;
    // The handle is 18 points wide, so its centre is held between left + 9 and right - 9: 500
    // becomes 91 and -20 becomes 9. A slider of exactly 18 points leaves one place, at 9. An
    // absent value means nothing is painted, as with 17.5 points or a NaN position.
    std::optional<float> centre;
  } cases[] = {
      {0, 100, 50, 50}, {0, 100, 500, 91},           {0, 100, -20, 9},
      {0, 18, 3, 9},    {0, 17.5f, 5, std::nullopt}, {0, 100, kNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.step([&](ui::Ui& ui) {
      paint_slider_handle(ui.painter(), Theme::for_ui(ui), {{c.left, 0}, {c.right, 40}}, 20, c.x,
                          {});
    });
    if (!c.centre) {
      EXPECT_TRUE(k.shapes().empty()) << c.right << " " << c.x;
      continue;
    }
    const auto fills = k.shapes_of<ui::RectShape>();
    ASSERT_FALSE(fills.empty());
    // The handle's height is 17, 8.5 to each side of the centre line passed as 20, and doesn't
    // fill the 40 points of the slider.
    EXPECT_EQ(fills[0].rect, (ui::Rect{{*c.centre - 9, 11.5f}, {*c.centre + 9, 28.5f}})) << c.x;
  }
}

TEST(SliderHandle, LayersAndStateColours) {
  struct Case {
    ui::Response response;
    // The dragged case is hovered as well, so it also shows that dragging takes precedence where
    // the two colours differ.
    const char* name;
  } cases[] = {{state(false), "rest"}, {state(true), "hovered"}, {state(true, true), "dragged"}};
  for (bool dark : {false, true}) {
    for (const Case& c : cases) {
      KitHarness k;
      k.settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
      // The theme is read after the mode has been set, since the expected colours below are mixed
      // from it.
      const Theme t = k.theme();
      k.step([&](ui::Ui& ui) {
        paint_slider_handle(ui.painter(), t, {{0, 0}, {100, 40}}, 20, 50, c.response);
      });
      const bool hot = c.response.hovered || c.response.dragged;
      // In the light theme the fill is the raised colour in each state, and just the outline and
      // centre line show hover. In the dark one it moves towards the hover colour, 55% at rest and
      // 85% when hovered or dragged.
      const Color32 fill = dark ? mix_colors(t.raised, t.hover, hot ? 0.85f : 0.55f) : t.raised;
      const Color32 outline = c.response.dragged   ? t.accent
                              : c.response.hovered ? fade_linear(t.accent, 0.82f)
                                                   : mix_colors(fill, t.border, 0.8f);
      const Color32 centre_line =
          c.response.dragged ? t.accent
          : c.response.hovered
              ? (dark ? mix_colors(t.accent, Color32::white(), 0.35f) : t.accent)
              : (dark ? Color32::from_rgba_unmultiplied(245, 248, 252, 235) : t.text);
      const ui::Rect handle{{41, 11.5f}, {59, 28.5f}};

      const auto shadows = k.shapes_of<ui::ShadowShape>();
      ASSERT_EQ(shadows.size(), 1u) << c.name;
      EXPECT_EQ(shadows[0].shadow.color, elevation_shadow(dark, 0).color);
      const auto rects = k.shapes_of<ui::RectShape>();
      ASSERT_EQ(rects.size(), 3u) << c.name;
      // The rectangles are compared in paint order: fill, slot, outline. The outline comes last,
      // so the slot can't cover it.
      EXPECT_EQ(rects[0].fill, fill) << c.name;
      EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(3));
      EXPECT_EQ(rects[1].rect, (ui::Rect{{46.5f, 13}, {53.5f, 27}}));  // the slot
      EXPECT_EQ(rects[1].fill, Color32::from_rgba_unmultiplied(0, 0, 0, dark ? 52 : 18));
      EXPECT_EQ(rects[2].rect, handle);
      EXPECT_EQ(rects[2].stroke, (ui::Stroke{1, outline})) << c.name;
      EXPECT_EQ(rects[2].stroke_kind, ui::StrokeKind::inside);
      const auto lines = k.shapes_of<ui::LineSegmentShape>();
      ASSERT_EQ(lines.size(), 4u);  // two grips, the inset highlight, the centre line
      // The grips stand 5 points to either side of the centre at 50, and the centre line runs 1
      // point further than they do at both ends.
      EXPECT_EQ(lines[0].a, (ui::Vec2{45, 14.5f}));
      EXPECT_EQ(lines[1].b, (ui::Vec2{55, 25.5f}));
      EXPECT_EQ(lines[0].stroke.color, dark ? Color32::from_rgba_unmultiplied(255, 255, 255, 26)
                                            : Color32::from_rgba_unmultiplied(0, 0, 0, 28));
      EXPECT_EQ(lines[3].a, (ui::Vec2{50, 13.5f}));
      EXPECT_EQ(lines[3].b, (ui::Vec2{50, 26.5f}));
      EXPECT_EQ(lines[3].stroke, (ui::Stroke{1.8f, centre_line})) << c.name << dark;
    }
  }
}

}  // namespace
}  // namespace ostrel
