// The gesture overlay: drag label texts of every kind, the stroke, the split tool's cut
// line and end handle, the marquee, the pitch guide and where the label box goes.

#include "ostrel/pitch/canvas/gesture_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/canvas_frame.h"

namespace ostrel::pitch {
namespace {

// The input keeps a pointer to the view, so the view must outlive it. The tests pass a named local
// and use the result at once.
OverlayInput with(const CanvasView& view) {
  OverlayInput in;
  in.view = &view;
  in.pointer = ui::Vec2{300.0f, 200.0f};
  return in;
}

TEST(DragLabel, PitchDragShowsNameCentsAndMode) {
  CanvasView v;
  v.drag = DragPreview{DragPreview::Pitch{{{1, 60.0f}}, 1, 1.5f, 0.0f, false, false}};
  // 60 + 1.5 = 61.5 is named after the upper semitone, D4, less 50 cents. The bracket gives the
  // distance from the start, 150 cents.
  EXPECT_EQ(drag_label(with(v)), "D4 -50\u00A2  (+150\u00A2 \u00B7 FREE)");
  // The getter points into the stored drag, so the changes here and below build on one another.
  v.drag->get<DragPreview::Pitch>()->fine = true;
  EXPECT_EQ(drag_label(with(v)), "D4 -50\u00A2  (+150\u00A2 \u00B7 FINE)");
  v.drag->get<DragPreview::Pitch>()->fine = false;
  v.drag->get<DragPreview::Pitch>()->snap = true;
  // 61.5 lies halfway: the lower semitone wins.
  EXPECT_EQ(drag_label(with(v)), "C\u266F4 +0\u00A2  (+100\u00A2 \u00B7 SNAP)");
  v.drag->get<DragPreview::Pitch>()->anchor = 9;  // not in the list: no label
  EXPECT_FALSE(drag_label(with(v)));
}

TEST(DragLabel, PropertyDragShowsLaneValueAndCount) {
  // The value shown is the anchor's start plus the delta, 1.0 + 2.5 = 3.5 dB. The count appears
  // for more than one note, and Ctrl and the count share one bracket.
  struct Case {
    std::size_t notes;
    bool ctrl;
    const char* want;
  } cases[] = {{3, true, "Gain +3.5 dB (Ctrl \u00B7 \u00D73)"},
               {3, false, "Gain +3.5 dB (\u00D73)"},
               {1, true, "Gain +3.5 dB (Ctrl)"},
               {1, false, "Gain +3.5 dB"}};
  for (const Case& c : cases) {
    CanvasView v;
    DragPreview::Property p;
    // Ids run from 1, so the anchor, note 1, is in the list in each case.
    for (std::size_t i = 0; i < c.notes; ++i) p.start_values.push_back({i + 1, 1.0f});
    p.anchor = 1;
    p.delta = 2.5f;
    p.ctrl = c.ctrl;
    p.kind = PropertyKind::Gain;
    v.drag = DragPreview{p};
    EXPECT_EQ(drag_label(with(v)), c.want);
  }
}

TEST(DragLabel, TimeAndZoomDrags) {
  CanvasView v;
  DragPreview::Time t;
  t.new_start = 1.0;
  t.new_end = 2.0;
  // The old end matters for the ripple label alone: 2.0 - 1.75 s gives its +250 ms.
  t.orig_end = 1.75;
  v.drag = DragPreview{t};
  EXPECT_EQ(drag_label(with(v)), "1.00s \u2013 2.00s  (1000 ms)");
  // An end before the start is printed as it is, but the length stops at 0 ms instead of going
  // negative.
  v.drag->get<DragPreview::Time>()->new_end = 0.5;
  EXPECT_EQ(drag_label(with(v)), "1.00s \u2013 0.50s  (0 ms)");
  v.drag->get<DragPreview::Time>()->new_end = 2.0;
  v.drag->get<DragPreview::Time>()->right = DragPreview::Neighbour{2, 2.0, 3.0, 1.0};
  EXPECT_EQ(drag_label(with(v)), "SEAM \u00B7 1.00s \u2013 2.00s  (1000 ms)");
  // The neighbour is still set here, so this also shows that the ripple label wins over the seam
  // label.
  v.drag->get<DragPreview::Time>()->ripple = true;
  EXPECT_EQ(drag_label(with(v)), "RIPPLE +250 ms \u00B7 1.00s \u2013 2.00s");

  v.drag = DragPreview{DragPreview::Zoom{}};
  // 2.25 is exact in binary, so it is a true tie at one decimal, and the expected text rounds it
  // to the even digit, 2.2.
  v.time.zoom = 2.25;
  v.row_height = 30.4f;
  EXPECT_EQ(drag_label(with(v)), "Zoom 2.2\u00D7 \u00B7 30px");
  v.drag = DragPreview{DragPreview::Pan{}};
  EXPECT_FALSE(drag_label(with(v)));
}

struct OverlayRig {
  testing::CanvasFrame f{{800.0f, 500.0f}};
  // The layout starts 600 points above the frame, which brings the middle rows into the clip:
  // pitch 60 falls at 36.5 x 22 - 600 = 203.
  CanvasLayout layout = CanvasLayout::over({{0, -600}, {578, -600 + 73 * 22}}, 0.0, 10.0, 22.0f);
  CanvasView view;
  std::vector<CanvasNote> notes;
  OverlayInput in;
  ui::Rect clip{{0, 0}, {578, 500}};
  // The view and notes are handed over at paint time, so a test may change both up to this call.
  void paint() {
    in.view = &view;
    in.notes = notes;
    f.step([&](ui::Ui& ui) {
      paint_gesture_overlay(ui.painter().with_clip_rect(clip), layout, f.theme(), in);
    });
  }
};

TEST(GestureOverlay, StrokeNeedsTwoPoints) {
  // A single point makes no line, so a stroke just begun must paint no path.
  for (std::size_t n : {1u, 2u}) {
    OverlayRig r;
    r.view.draw_stroke = DrawStroke{{}, 1};
    for (std::size_t i = 0; i < n; ++i)
      r.view.draw_stroke->points.push_back({1.0 + 0.1 * static_cast<double>(i), 60.0f});
    r.paint();
    EXPECT_EQ(r.f.shapes_of<ui::PathShape>().size(), n >= 2 ? 1u : 0u);
  }
}

TEST(GestureOverlay, SplitToolShowsCutLineOrEndHandle) {
  // The distance is measured back from the note's right edge at x 200. At 9 points the end handle
  // shows, at 10 the cut line, and never both.
  for (float from_end : {10.0f, 9.0f}) {
    OverlayRig r;
    r.view.tool = 5;
    r.notes = {CanvasNote{}};
    r.notes[0].id = 1;
    const ui::Rect note{{100, 200}, {200, 220}};
    r.in.hovered = 1;
    r.in.hovered_rect = note;
    r.in.pointer = ui::Vec2{200.0f - from_end, 210.0f};
    r.paint();
    const bool handle = !r.f.shapes_of<ui::CircleShape>().empty();
    EXPECT_EQ(handle, from_end <= 9.0f) << from_end;
    std::size_t cuts = 0;
    // Each comparison adds 0 or 1. The stroke width of 1.8 tells the cut line from other segments.
    for (const auto& l : r.f.shapes_of<ui::LineSegmentShape>()) cuts += l.stroke.width == 1.8f;
    EXPECT_EQ(cuts, handle ? 0u : 1u);
  }
}

TEST(GestureOverlay, MarqueeIsNormalisedAndPitchGuideSitsOnTheTarget) {
  OverlayRig r;
  // The drag runs from the lower right to the upper left, so the painted rectangle must have its
  // corners sorted.
  r.view.marquee = Marquee{300, 260, 120, 140, 0};
  r.paint();
  const auto rects = r.f.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, (ui::Rect{{120, 140}, {300, 260}}));

  OverlayRig g;
  g.view.drag = DragPreview{DragPreview::Pitch{{{1, 60.0f}}, 1, 1.5f, 0.0f, false, false}};
  g.paint();
  bool guide = false;
  for (const auto& l : g.f.shapes_of<ui::LineSegmentShape>())
    guide = guide || (l.a.y == g.layout.y_of(61.5f) && l.b.y == l.a.y);
  EXPECT_TRUE(guide);
}

TEST(GestureOverlay, LabelBoxStaysInsideTheClip) {
  // The first pointer is near the top right corner and the second near the left edge. The box has
  // to stop 6 points below the top and 8 points from the sides.
  struct Case {
    ui::Vec2 pointer;
    float want_left;  // negative: not checked
    float want_top;
  } cases[] = {{{575.0f, 20.0f}, -1.0f, 6.0f}, {{2.0f, 300.0f}, 8.0f, -1.0f}};
  for (const Case& c : cases) {
    OverlayRig r;
    DragPreview::Time t;
    t.new_start = 1.0;
    t.new_end = 2.0;
    r.view.drag = DragPreview{t};
    r.in.pointer = c.pointer;
    r.paint();
    const auto rects = r.f.shapes_of<ui::RectShape>();
    // A time drag paints no rectangle but the label box, so the first shape can be taken as the
    // box.
    ASSERT_EQ(rects.size(), 1u);
    const ui::Rect box = rects[0].rect;
    if (c.want_left >= 0.0f) {
      EXPECT_FLOAT_EQ(box.min.x, c.want_left);
    }
    if (c.want_top >= 0.0f) {
      EXPECT_FLOAT_EQ(box.min.y, c.want_top);
    }
    EXPECT_LE(box.max.x, 578.0f - 8.0f + 1e-3f);
    EXPECT_GE(box.min.x, 8.0f);
  }
}

}  // namespace
}  // namespace ostrel::pitch
