/*
 * Checks how icons become vector shapes, from the canvas that fits them into a rectangle to the
 * finished pixels. Most tests run a drawing call inside one harness frame and then read back the
 * shapes the context kept, sorted by kind; the corner rounding tests call a plain function on
 * point lists instead. Drawings live on a grid of 20 units, so a 20 point square has scale 1 and
 * the numbers in the drawing code equal points. The last test rasterizes all icons at three sizes
 * into a picture to look at.
 */
#include "ostrel/primitives/icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "support/frame_pixels.h"
#include "ui/harness.h"

namespace ostrel {
namespace {

using ui::Color32;
using ui::Rect;
using ui::Vec2;

// The colour has to stay opaque, because round caps are drawn only then, and dark, because the
// contact sheet counts dark pixels.
const Color32 kInk = Color32::from_rgb(20, 24, 30);

// Without keep_shapes, last_shapes() could not be relied on after the step, so the tests that
// inspect shapes build their harness with these options.
ui::ContextOptions keeping_shapes() {
  ui::ContextOptions options;
  options.keep_shapes = true;
  return options;
}

// The shapes one paint_icon call adds.
std::vector<ui::ClippedShape> shapes_of(Icon icon, Rect rect, Color32 colour = kInk) {
  // A new harness for each call keeps the shapes of an earlier icon out of the result.
  ui::Harness h({400, 400}, keeping_shapes());
  h.step([&](ui::Ui& ui) { paint_icon(icon, ui.painter(), rect, colour); });
  return h.ctx().last_shapes();
}

// Copies out the shapes holding a T, in paint order. Other kinds are dropped silently, so callers
// assert the count before indexing.
template <class T>
std::vector<T> of_kind(const std::vector<ui::ClippedShape>& shapes) {
  std::vector<T> out;
  for (const auto& s : shapes)
    if (const T* t = std::get_if<T>(&s.shape)) out.push_back(*t);
  return out;
}

TEST(IconCanvas, CentresTheLargestSquareAndScalesTheOutline) {
  ui::Harness h;
  h.step([&](ui::Ui& ui) {
    // The rectangle is 24 x 16, so the square has side 16 and the spare 8 points of width are
    // split: x starts at 10 + 4 = 14. The scale is 16 / 20 = 0.8 and the outline 1.42 x 0.8 =
    // 1.136.
    const auto wide = IconCanvas::make(ui.painter(), {{10, 20}, {34, 36}}, kInk);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->origin(), (Vec2{14, 20}));
    EXPECT_FLOAT_EQ(wide->scale(), 0.8f);
    EXPECT_FLOAT_EQ(wide->stroke().width, 1.136f);
    EXPECT_EQ(wide->stroke().color, kInk);
    EXPECT_EQ(wide->fill(), kInk);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto half_nan = IconCanvas::make(ui.painter(), {{0, 0}, {nan, 10}}, kInk);
    ASSERT_TRUE(half_nan);  // the other side is taken
    EXPECT_FLOAT_EQ(half_nan->scale(), 0.5f);

    const float inf = std::numeric_limits<float>::infinity();
    // A zero side, a negative side (5 to 0), an infinite square and one with both sides NaN leave
    // no usable length, so make returns an empty result.
    for (const Rect bad : {Rect{{0, 0}, {0, 10}}, Rect{{5, 0}, {0, 10}}, Rect{{0, 0}, {inf, inf}},
                           Rect{{0, 0}, {nan, nan}}})
      EXPECT_FALSE(IconCanvas::make(ui.painter(), bad, kInk));
  });
}

TEST(PaintIcon, DrawsNothingForAnEmptySquareOrAValueOutsideTheSet) {
  EXPECT_TRUE(shapes_of(Icon::Home, {{0, 0}, {0, 16}}).empty());
  EXPECT_TRUE(shapes_of(Icon::None, {{0, 0}, {16, 16}}).empty());
  EXPECT_TRUE(shapes_of(static_cast<Icon>(255), {{0, 0}, {16, 16}}).empty());
  // A valid icon in the same square must draw, otherwise the empty results above could come from a
  // harness that records nothing.
  EXPECT_FALSE(shapes_of(Icon::Lightbulb, {{0, 0}, {16, 16}}).empty());
}

TEST(PaintIcon, BarsAndDotsKeepAMinimumSizeAtSmallSizes) {
  // Close at 10 points: each bar's radius is max(1.42 x 0.5 x 0.5, 0.45) = 0.45.
  const auto close = of_kind<ui::PathShape>(shapes_of(Icon::Close, {{0, 0}, {10, 10}}));
  ASSERT_EQ(close.size(), 2u);
  for (const auto& bar : close) {
    ASSERT_EQ(bar.points.size(), 14u);
    EXPECT_TRUE(bar.closed);
    EXPECT_EQ(bar.fill, kInk);
    EXPECT_TRUE(bar.stroke.is_empty());
    // Points 0 and 6 are the two ends of the half circle that rounds one end of the bar. Their
    // midpoint is its centre, and their distance is the diameter, 2 x 0.45 = 0.9.
    const Vec2 end = bar.points[0] + (bar.points[6] - bar.points[0]) * 0.5f;
    EXPECT_NEAR((bar.points[0] - end).length(), 0.45f, 1e-5f);
    EXPECT_NEAR((bar.points[6] - bar.points[0]).length(), 0.9f, 1e-5f);
  }
  // MoreHorizontal at 8 points: max(1.25 x 0.4, 0.75) = 0.75.
  const auto dots = of_kind<ui::CircleShape>(shapes_of(Icon::MoreHorizontal, {{0, 0}, {8, 8}}));
  ASSERT_EQ(dots.size(), 3u);
  for (const auto& d : dots) EXPECT_FLOAT_EQ(d.radius, 0.75f);
}

TEST(PaintIcon, OpenStrokesGetRoundCapsOnlyInAnOpaqueColour) {
  const auto opaque = shapes_of(Icon::ChevronDown, {{0, 0}, {20, 20}});
  const auto paths = of_kind<ui::PathShape>(opaque);
  const auto caps = of_kind<ui::CircleShape>(opaque);
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_FALSE(paths[0].closed);
  EXPECT_FLOAT_EQ(paths[0].stroke.width, 1.42f);
  // The caps sit exactly on the first and last point of the path, with half the line width as
  // radius: 1.42 / 2 = 0.71.
  EXPECT_EQ(caps[0].center, paths[0].points.front());
  EXPECT_EQ(caps[1].center, paths[0].points.back());
  EXPECT_EQ(caps[0].center, (Vec2{5, 7.8f}));
  for (const auto& cap : caps) {
    EXPECT_FLOAT_EQ(cap.radius, 0.71f);
    EXPECT_EQ(cap.fill, kInk);
  }
  // With alpha 128 a cap would blend a second time over the end of the line and show as a darker
  // spot, so only the path is expected.
  const auto translucent = shapes_of(Icon::ChevronDown, {{0, 0}, {20, 20}},
                                     Color32::from_rgba_premultiplied(10, 12, 15, 128));
  EXPECT_EQ(of_kind<ui::PathShape>(translucent).size(), 1u);
  EXPECT_TRUE(of_kind<ui::CircleShape>(translucent).empty());
}

TEST(PaintIcon, RectangleCornersAreWholePointsUpTo127) {
  ui::Harness h({400, 400}, keeping_shapes());
  h.step([&](ui::Ui& ui) {
    // A 20 point square gives scale 1, so the radii below reach the rounding step unscaled: 200 is
    // held at 127, 1.5 becomes 2 and 1.2 becomes 1.
    const auto c = IconCanvas::make(ui.painter(), {{0, 0}, {20, 20}}, kInk);
    c->rect_filled(2, 2, 18, 18, 200.0f);
    c->rect_filled(2, 2, 18, 18, 1.5f);  // halves away from zero
    c->rect_stroke(2, 2, 18, 18, 1.2f);
  });
  const auto rects = of_kind<ui::RectShape>(h.ctx().last_shapes());
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(127));
  EXPECT_EQ(rects[1].corner_radius, ui::CornerRadius::same(2));
  EXPECT_EQ(rects[2].corner_radius, ui::CornerRadius::same(1));
  EXPECT_EQ(rects[2].stroke_kind, ui::StrokeKind::inside);
  EXPECT_TRUE(rects[2].fill.is_transparent());
}

TEST(RoundPolygonCorners, ARightAngleBecomesAQuarterCircleTangentToBothEdges) {
  const std::vector<Vec2> corner{{0, 10}, {0, 0}, {10, 0}};
  // At 90 degrees the tangent length equals the radius, 0.38 / tan(45°) = 0.38, so the arc runs
  // from (0, 0.38) to (0.38, 0). Six arc points replace the corner and the two ends of the open
  // path stay, which makes 8.
  const auto out = round_polygon_corners(corner, 0.38f, false);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out.front(), corner.front());
  EXPECT_EQ(out.back(), corner.back());
  const Vec2 centre{0.38f, 0.38f};
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR((out[i] - centre).length(), 0.38f, 1e-5f);
  EXPECT_NEAR(out[1].x, 0.0f, 1e-5f);
  EXPECT_NEAR(out[1].y, 0.38f, 1e-5f);
  EXPECT_NEAR(out[6].x, 0.38f, 1e-5f);
  EXPECT_NEAR(out[6].y, 0.0f, 1e-5f);
}

TEST(RoundPolygonCorners, DegenerateOrNearlyStraightCornersStaySharp) {
  // The third point of that case lies 10 units away in direction a - 180 = -0.1 degrees, so the
  // two edges meet at 179.9 degrees.
  const float a = 179.9f * std::numbers::pi_v<float> / 180.0f;
  struct Case {
    const char* what;
    std::vector<Vec2> points;
    float radius;
    bool closed;
  } cases[] = {
      {"two points", {{0, 0}, {5, 5}}, 1.0f, true},
      {"radius 0.02", {{0, 10}, {0, 0}, {10, 0}}, 0.02f, false},
      {"negative radius", {{0, 10}, {0, 0}, {10, 0}}, -1.0f, true},
      {"179.9 degrees",
       {{-10, 0},
        {0, 0},
        {10 * std::cos(a - std::numbers::pi_v<float>),
         10 * std::sin(a - std::numbers::pi_v<float>)}},
       0.38f,
       false},
      {"folded back", {{10, 0}, {0, 0}, {10, 0.01f}}, 0.38f, false},
      {"coincident neighbours", {{0, 10}, {0, 0}, {0, 0}, {10, 0}}, 0.38f, false},
  };
  // The comparison is exact: a corner left sharp must return its input point unchanged, with none
  // added or dropped. A repeated point makes an edge of length zero, which has no direction to
  // round along.
  for (const auto& c : cases) {
    EXPECT_EQ(round_polygon_corners(c.points, c.radius, c.closed), c.points) << c.what;
  }
}

TEST(RoundPolygonCorners, ShortEdgesLimitTheTangentAndClosedPathsRoundEveryCorner) {
  // A 1 x 1 square with radius 5: the tangent length is 0.45 of an edge.
  const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Radius 5 would need a tangent of 5 on edges of length 1, so it is cut to 0.45. Being closed,
  // the path rounds its first point too: 4 corners x 6 points = 24, starting on the edge that
  // comes from (0, 1).
  const auto out = round_polygon_corners(square, 5.0f, true);
  ASSERT_EQ(out.size(), 24u);
  EXPECT_NEAR(out[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(out[0].y, 0.45f, 1e-5f);
  EXPECT_NEAR(out[5].x, 0.45f, 1e-5f);
  EXPECT_NEAR(out[5].y, 0.0f, 1e-5f);
}

// The extent of a shape on screen, its stroke included.
Rect extent(const ui::Shape& shape) {
  // Rect::nothing() is the neutral start for union_with, so the first point added sets the bounds
  // by itself.
  Rect r = Rect::nothing();
  auto add = [&](Vec2 p, float grow) {
    r = r.union_with({p - Vec2{grow, grow}, p + Vec2{grow, grow}});
  };
  if (const auto* p = std::get_if<ui::PathShape>(&shape)) {
    for (Vec2 q : p->points) add(q, p->stroke.width / 2.0f);
  } else if (const auto* c = std::get_if<ui::CircleShape>(&shape)) {
    add(c->center, c->radius + c->stroke.width / 2.0f);
  } else if (const auto* rs = std::get_if<ui::RectShape>(&shape)) {
    // A middle stroke reaches half its width beyond the rectangle, while an inside stroke adds
    // nothing.
    const float out = rs->stroke_kind == ui::StrokeKind::middle ? rs->stroke.width / 2.0f : 0.0f;
    r = rs->rect.expand(out);
  }
  return r;
}

TEST(PaintIcon, EveryIconDrawsInsideItsSquareKeepingTheMargin) {
  const Rect square{{100, 100}, {140, 140}};
  // The values from 0 to kIconCount - 1 must all be drawable icons. Icon::None draws nothing, so
  // it has to stay outside this range.
  for (int v = 0; v < kIconCount; ++v) {
    const auto shapes = shapes_of(static_cast<Icon>(v), square);
    EXPECT_FALSE(shapes.empty()) << v;
    Rect all = Rect::nothing();
    for (const auto& s : shapes) all = all.union_with(extent(s.shape));
    // The drawings keep 2.2 units (4.4 points here) clear, outlines' half widths (0.71
    // units) aside.
    const Rect drawn = square.shrink(2.0f * (2.2f - 0.71f) - 0.01f);
    // At 40 points the scale is 2, so the allowed area is inset by 2 x 1.49 - 0.01 = 2.97 points,
    // the 0.01 being slack for rounding. Testing two opposite corners is enough for a rectangle.
    EXPECT_TRUE(drawn.contains(all.min) && drawn.contains(all.max))
        << v << ": " << all.min.x << "," << all.min.y << " .. " << all.max.x << "," << all.max.y;
  }
}

TEST(PaintIcon, ContactSheetOfEveryIconAtThreeSizes) {
  // One column of 16, 24 and 48 point cells per icon, 23 icons to a row band.
  constexpr int kPerRow = 23;
  constexpr float kCell = 56.0f;
  // Three cells with 8 points of spacing each: 88 + 24 = 112 points.
  constexpr float kBand = 16 + 24 + 48 + 3 * 8.0f;
  // Rounds up, so a partly filled last band still gets its height: 24 icons would give (24 + 22) /
  // 23 = 2.
  const int bands = (kIconCount + kPerRow - 1) / kPerRow;
  const ui::Vec2 size{kPerRow * kCell, bands * kBand};
  ui::Harness h(size);
  const auto& out = h.step([&](ui::Ui& ui) {
    for (int v = 0; v < kIconCount; ++v) {
      const float x = (v % kPerRow) * kCell;
      // The division is on integers and picks the band. Within a band the cells start at 4, 28 and
      // 60, and the last ends at 108, inside the 112.
      float y = (v / kPerRow) * kBand + 4.0f;
      for (const float side : {16.0f, 24.0f, 48.0f}) {
        const float left = x + (kCell - side) * 0.5f;
        paint_icon(static_cast<Icon>(v), ui.painter(), {{left, y}, {left + side, y + side}}, kInk);
        y += side + 8.0f;
      }
    }
  });
  const auto frame = testing::render_frame_pixels(out, static_cast<std::uint32_t>(size.x),
                                                  static_cast<std::uint32_t>(size.y),
                                                  Color32::from_rgb(250, 250, 248));
  // Counts pixels whose first channel is nearer the ink (20) than the background (250), so a blank
  // sheet fails the test.
  std::size_t inked = 0;
  for (const auto& p : frame.pixels) inked += p[0] < 128;
  EXPECT_GT(inked, 20000u);
  EXPECT_TRUE(testing::write_frame_png(frame, "icon-contact-sheet.png"));
}

}  // namespace
}  // namespace ostrel
