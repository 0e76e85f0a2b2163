// The popover slider row's painter: track, filled part (from the left end or the
// middle), default mark, thumb at rest and active, the value text, and a row too narrow
// for a track.

#include "ostrel/primitives/slider_row.h"

#include <gtest/gtest.h>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

const Color32 kFill = Color32::from_rgb(250, 170, 40);

// Shapes of each kind in drawing order, which the tests rely on when they index them: track,
// filled part and default mark among the lines; halo (when active), thumb border and thumb among
// the rectangles.
struct Painted {
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::RectShape> rects;
  std::vector<ui::TextShape> texts;
};

// The row starts at the origin and is 24 high, so its middle is y = 12. The default response
// stands for a row at rest, and the value text is fixed, whatever the look's value.
Painted paint(KitHarness& k, float width, const SliderLook& look, const ui::Response& r = {}) {
  k.step([&](ui::Ui& ui) { paint_slider_row(ui, {{0, 0}, {width, 24}}, r, look, "1.25×"); });
  return {k.shapes_of<ui::LineSegmentShape>(), k.shapes_of<ui::RectShape>(),
          k.shapes_of<ui::TextShape>()};
}

TEST(SliderRow, TrackFillAndDefaultMark) {
  KitHarness k;
  const Theme t = k.theme();
  // A 200-point row: the track runs from 6 to 152 on y = 12.
  struct Case {
    // A position along the track from 0 to 1. The track is 146 long, so 0.25 lies at 6 + 0.25 *
    // 146 = 42.5 and the middle at 79.
    float value;
    bool centred;
    // The filled part's ends as drawn: a centred one starts at the middle, so for value 0 it runs
    // leftwards from 79 to 6.
    float from, to;
  } cases[] = {
      {0.5f, false, 6, 79},
      {0.0f, true, 79, 6},
      {1.0f, true, 79, 152},
      {0.25f, false, 6, 42.5f},
  };
  for (const Case& c : cases) {
    const Painted p = paint(k, 200, {0.5f, kFill, c.value, c.centred});
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[0].a, (ui::Vec2{6, 12}));
    EXPECT_EQ(p.lines[0].b, (ui::Vec2{152, 12}));
    EXPECT_EQ(p.lines[0].stroke, (ui::Stroke{3, scale_color(t.text_muted, 0.28f)}));
    EXPECT_EQ(p.lines[1].a, (ui::Vec2{c.from, 12})) << c.value << c.centred;
    EXPECT_EQ(p.lines[1].b, (ui::Vec2{c.to, 12})) << c.value << c.centred;
    EXPECT_EQ(p.lines[1].stroke, (ui::Stroke{3, kFill}));
    EXPECT_EQ(p.lines[2].a, (ui::Vec2{79, 7}));  // the default mark
    EXPECT_EQ(p.lines[2].b, (ui::Vec2{79, 17}));
    EXPECT_EQ(p.lines[2].stroke, (ui::Stroke{1, t.text_muted}));
  }
  // Without a default position the mark is left out, and just the track and the filled part
  // remain.
  EXPECT_EQ(paint(k, 200, {std::nullopt, kFill, 0.5f, false}).lines.size(), 2u);
}

TEST(SliderRow, ThumbAndTextAtRestAndActive) {
  KitHarness k;
  const Theme t = k.theme();
  ui::Response hovered, dragged, focused;
  hovered.hovered = true;
  dragged.dragged = true;
  focused.has_focus = true;
  const SliderLook look{std::nullopt, kFill, 0.5f, false};
  const Painted rest = paint(k, 200, look);
  ASSERT_EQ(rest.rects.size(), 2u);
  // The border is the thumb's 6 by 15 rectangle grown by one point on each side, painted first in
  // the background colour so that the thumb lies on top.
  EXPECT_EQ(rest.rects[0].rect, (ui::Rect{{75, 3.5f}, {83, 20.5f}}));
  EXPECT_EQ(rest.rects[0].fill, t.background);
  EXPECT_EQ(rest.rects[1].rect, (ui::Rect{{76, 4.5f}, {82, 19.5f}}));
  EXPECT_EQ(rest.rects[1].fill, t.text);
  ASSERT_EQ(rest.texts.size(), 1u);
  EXPECT_EQ(rest.texts[0].override_color, t.text);
  // The text ends at the row's right edge and is centred on the track's height.
  EXPECT_FLOAT_EQ(rest.texts[0].pos.x + rest.texts[0].galley->size.x, 200);
  EXPECT_FLOAT_EQ(rest.texts[0].pos.y + rest.texts[0].galley->size.y * 0.5f, 12);

  // Each of the three flags alone must be enough to make the row active.
  for (const ui::Response& r : {hovered, dragged, focused}) {
    const Painted active = paint(k, 200, look, r);
    // The halo comes first and shifts the other rectangles by one, so the thumb is now at index 2.
    ASSERT_EQ(active.rects.size(), 3u);
    EXPECT_EQ(active.rects[0].rect, (ui::Rect{{73, 0}, {85, 24}}));  // the halo
    EXPECT_EQ(active.rects[0].fill, scale_color(kFill, 0.22f));
    EXPECT_EQ(active.rects[2].rect, (ui::Rect{{76, 3}, {82, 21}}));  // 18 high
    EXPECT_EQ(active.rects[2].fill, kFill);
    EXPECT_EQ(active.texts[0].override_color, t.accent_text);
  }
}

TEST(SliderRow, NarrowRowShowsOnlyThumbAndText) {
  KitHarness k;
  // 50 points: the track would run from 6 to 2.
  const Painted p = paint(k, 50, {0.5f, kFill, 0.5f, true});
  EXPECT_TRUE(p.lines.empty());
  ASSERT_EQ(p.rects.size(), 2u);
  // The track ends 48 points before the row's right edge, here at 2. The thumb still uses the
  // position formula, 6 + 0.5 * (2 - 6) = 4.
  EXPECT_EQ(p.rects[1].rect.center().x, 4.0f);
  EXPECT_EQ(p.texts.size(), 1u);
  // Not-a-number positions sit at the left end.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(paint(k, 200, {nan, kFill, nan, false}).rects[1].rect.center().x, 6.0f);
}

}  // namespace
}  // namespace ostrel
