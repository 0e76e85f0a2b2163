// Hit tests and the time drag of a note: joining neighbours, the length limits of the
// note and its neighbours, snapping, ripple, and where unedited times show meanwhile.

#include "ostrel/pitch/canvas/time_drag.h"

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "support/canvas_frame.h"

namespace ostrel::pitch {
namespace {

CanvasNote note(NoteId id, double start, double end, float pitch = 60.0f) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = 0.6f;
  return n;
}

// 10 s on a 500-point note area: 50 points a second, so snapping catches within 0.16 s.
const CanvasLayout kLayout = CanvasLayout::over({{0, 0}, {578, 73 * 22}}, 0.0, 10.0, 22.0f);
float x_at(double t) {
  return kLayout.x_of(t);
}

TEST(TimeDrag, NeighboursWithin8msJoin) {
  // The first note ends at `end` and the second starts at `next`: next - end is exactly
  // the gap named.
  struct Case {
    double end, next;
    bool joined;
  } cases[] = {{1.0, 1.0, true},       // touching
               {0.008, 0.016, true},   // 8 ms
               {0.009, 0.018, false},  // 9 ms
               {1.0, 0.995, true}};    // 5 ms of overlap
  for (const Case& c : cases) {
    const std::vector<CanvasNote> notes = {note(1, 0.0, c.end), note(2, c.next, 3.0)};
    EXPECT_EQ(joined_right(notes, notes[0]).has_value(), c.joined) << c.end << " " << c.next;
    EXPECT_EQ(joined_left(notes, notes[1]).has_value(), c.joined) << c.end << " " << c.next;
  }
}

TEST(TimeDrag, JoinedLeftNeighbourStaysWithinAQuarterAndFourTimesItsLength) {
  const std::vector<CanvasNote> notes = {note(1, 1.0, 1.1), note(2, 1.1, 3.1)};
  const ui::Rect r = note_blob_rect(notes[1], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  CanvasEvents events;
  DragPreview::Time d = begin_retime(notes, notes[1], r, r.min.x + 1.0f, r.center().y, false);
  ASSERT_TRUE(d.left_edge);
  ASSERT_TRUE(d.left);
  update_time(d, x_at(0.0), r.center().y, kLayout, 10.0, false, false, events);
  EXPECT_NEAR(d.new_start - 1.0, 0.025, 1e-9);  // a quarter of 0.1 s
  update_time(d, x_at(3.0), r.center().y, kLayout, 10.0, false, false, events);
  EXPECT_NEAR(d.new_start - 1.0, 0.4, 1e-9);  // four times 0.1 s
  ASSERT_EQ(events.size(), 2u);
  const auto* ev = events.back().get<CanvasEvent::Retime>();
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev->has_left);
  EXPECT_DOUBLE_EQ(ev->left_new_end, d.new_start);
  EXPECT_FALSE(ev->final);

  // A 4 ms floor for very short neighbours.
  const std::vector<CanvasNote> tiny = {note(1, 1.0, 1.008), note(2, 1.008, 3.0)};
  const ui::Rect rt = note_blob_rect(tiny[1], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  d = begin_retime(tiny, tiny[1], rt, rt.min.x + 1.0f, rt.center().y, false);
  update_time(d, x_at(0.0), rt.center().y, kLayout, 10.0, false, false, events);
  EXPECT_NEAR(d.new_start, 1.004, 1e-9);
}

TEST(TimeDrag, MoveSnapsToThePreviousEndUnlessSnapIsOff) {
  const std::vector<CanvasNote> notes = {note(1, 1.0, 2.0), note(2, 3.0, 4.0)};
  const ui::Rect r = note_blob_rect(notes[1], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  const float press = r.center().x;
  CanvasEvents events;
  struct Case {
    double to_start;  // where the unsnapped start would land
    bool snap_off;
    double want;
  } cases[] = {
      {2.12, false, 2.0},  // 6 points from the end: snaps
      {2.2, false, 2.2},   // 10 points: stays
      {2.12, true, 2.12},  // snap off
      {1.5, false, 2.0},   // never into the previous note
  };
  for (const Case& c : cases) {
    DragPreview::Time d = begin_retime(notes, notes[1], r, press, r.center().y, false);
    ASSERT_TRUE(d.move);
    update_time(d, press + static_cast<float>((c.to_start - 3.0) * 50.0), r.center().y, kLayout,
                10.0, c.snap_off, false, events);
    EXPECT_NEAR(d.new_start, c.want, 1e-5) << c.to_start << " " << c.snap_off;
    EXPECT_NEAR(d.new_end - d.new_start, 1.0, 1e-9);
  }
}

TEST(TimeDrag, RightEdgeWithoutNextNoteIsLimitedByLengthAndTake) {
  const std::vector<CanvasNote> notes = {note(1, 1.0, 1.5)};
  const ui::Rect r = note_blob_rect(notes[0], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  CanvasEvents events;
  DragPreview::Time d = begin_retime(notes, notes[0], r, r.max.x - 1.0f, r.center().y, false);
  ASSERT_FALSE(d.move);
  ASSERT_FALSE(d.left_edge);
  update_time(d, x_at(9.0), r.center().y, kLayout, 10.0, false, false, events);
  EXPECT_DOUBLE_EQ(d.new_end, 3.0);  // four times 0.5 s
  update_time(d, x_at(9.0), r.center().y, kLayout, 1.6, false, false, events);
  EXPECT_DOUBLE_EQ(d.new_end, 2.6);  // the take plus twice the length
}

TEST(TimeDrag, RippleShiftsLaterTimesNeverBelowZero) {
  const std::vector<CanvasNote> notes = {note(1, 1.0, 2.0), note(2, 3.0, 4.0)};
  const ui::Rect r = note_blob_rect(notes[0], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  CanvasEvents events;
  DragPreview::Time d = begin_retime(notes, notes[0], r, r.max.x - 1.0f, r.center().y, true);
  ASSERT_TRUE(d.ripple);
  update_time(d, r.max.x - 1.0f + 25.0f, r.center().y, kLayout, 10.0, false, true, events);
  EXPECT_NEAR(d.new_end, 2.5, 1e-5);
  const std::optional<DragPreview> preview{DragPreview{d}};
  EXPECT_NEAR(map_time_through_drag(3.0, preview), 3.5, 1e-5);
  EXPECT_NEAR(map_time_through_drag(1.5, preview), 1.75, 1e-5);  // inside: stretched
  EXPECT_DOUBLE_EQ(map_time_through_drag(0.5, preview), 0.5);
  EXPECT_NEAR(effective_note(notes[1], preview, ScaleMask::chromatic()).start, 3.5, 1e-5);

  d.new_end = 1.2;  // shrunk by 0.8 s: a time 0.3 s after the end would go below 0
  d.orig_end = 2.0;
  EXPECT_DOUBLE_EQ(map_time_through_drag(2.3, std::optional<DragPreview>{DragPreview{d}}), 1.5);
  d.new_end = -5.0;
  EXPECT_DOUBLE_EQ(map_time_through_drag(2.3, std::optional<DragPreview>{DragPreview{d}}), 0.0);
}

TEST(HitTest, SelectedNotesHaveMoreTolerance) {
  const std::vector<CanvasNote> notes = {note(7, 2.0, 3.0)};
  const ui::Rect r = note_blob_rect(notes[0], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  const float y = r.center().y;
  const auto hit = [&](float x, const NoteSelection& sel) {
    return note_at_point(x, y, notes, kLayout, sel, std::nullopt, ScaleMask::chromatic());
  };
  EXPECT_EQ(hit(r.min.x - 3.0f, {}), 7u);
  EXPECT_FALSE(hit(r.min.x - 3.5f, {}));
  EXPECT_EQ(hit(r.min.x - 3.5f, {7}), 7u);
  EXPECT_EQ(hit(r.max.x + 4.0f, {7}), 7u);
  EXPECT_FALSE(hit(r.max.x + 4.5f, {7}));
  EXPECT_EQ(note_at_point(r.center().x, r.max.y + 5.0f, notes, kLayout, {}, std::nullopt,
                          ScaleMask::chromatic()),
            7u);
}

TEST(HitTest, WarpMarkersWithinTheirRow) {
  const std::vector<CanvasWarpMarker> markers = {{1, 2.0, 2.0}, {2, 4.0, 4.1}};
  EXPECT_EQ(warp_marker_at(x_at(4.1) + 8.0f, 30.0f, 20.0f, markers, kLayout)->id, 2u);
  EXPECT_FALSE(warp_marker_at(x_at(4.1) + 8.5f, 30.0f, 20.0f, markers, kLayout));
  EXPECT_FALSE(warp_marker_at(x_at(2.0), 31.0f, 20.0f, markers, kLayout));
}

}  // namespace
}  // namespace ostrel::pitch

namespace ostrel::pitch {
namespace {

// The hover marks before a drag, as painted lines.
std::vector<ui::LineSegmentShape> hover_marks(std::uint8_t tool, bool busy, bool ripple,
                                              float pointer_x, float width = 60.0f) {
  testing::CanvasFrame f;
  const std::vector<CanvasNote> notes = {note(1, 1.0, 2.0), note(2, 2.0, 3.0)};
  const ui::Rect r{{100, 100}, {100 + width, 120}};
  f.step([&](ui::Ui& ui) {
    paint_edge_hover_marks(ui.painter(), notes, tool, busy, ripple, ui::Vec2{pointer_x, 110.0f},
                           NoteId{2}, r, false);
  });
  return f.shapes_of<ui::LineSegmentShape>();
}

TEST(EdgeHoverMarks, ShowWhichEdgeAPressTakes) {
  const ui::Color32 violet = at_percent(ui::Color32::from_rgb(124, 58, 237), 88.0f);
  const ui::Color32 sky = at_percent(ui::Color32::from_rgb(2, 132, 199), 88.0f);
  const ui::Color32 amber = at_percent(ui::Color32::from_rgb(217, 119, 6), 88.0f);
  // Warp tool near the left edge: note 2's left neighbour would be joined.
  auto marks = hover_marks(7, false, false, 103.0f);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].stroke.color, violet);
  EXPECT_FLOAT_EQ(marks[0].a.x, 101.0f);
  // Near the right edge with the ripple modifier.
  marks = hover_marks(7, false, true, 158.0f);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].stroke.color, amber);
  // In the body: both edges, fainter.
  EXPECT_EQ(hover_marks(7, false, false, 130.0f).size(), 2u);
  // Select tool: zones on wide notes only; nothing while a drag runs.
  marks = hover_marks(0, false, false, 158.0f);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].stroke.color, sky);
  EXPECT_TRUE(hover_marks(0, false, false, 101.0f, 20.0f).empty());
  EXPECT_TRUE(hover_marks(7, true, false, 103.0f).empty());
}

}  // namespace
}  // namespace ostrel::pitch
