// The release of a gesture: marquee selection, pitch and property commits with their
// audition, time drags with and without ripple, and drags that end without events.

#include "ostrel/pitch/canvas/gesture_commit.h"

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"

namespace ostrel::pitch {
namespace {

// Detected and target pitch are equal, so any pitch in an event that differs from the argument
// comes from the gesture.
CanvasNote note(NoteId id, double start, double end, float pitch) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = 0.6f;
  return n;
}

// The layout holds 73 rows of 22 points, with 10 s across it. Blob rectangles and the commit both
// use it, so marquee edges can be given in exact points.
const CanvasLayout kLayout = CanvasLayout::over({{0, 0}, {578, 73 * 22}}, 0.0, 10.0, 22.0f);

// The mask is indexed by pitch class counted from C, so 64 (E) and 65 (F) are in the scale and 66
// is not.
ScaleMask c_major() {
  ScaleMask s;
  for (int pc : {0, 2, 4, 5, 7, 9, 11}) s.in_scale[pc] = true;
  return s;
}

// Holds what a release reads and changes. The commit appends to the events and clears the finished
// gesture in the view, so both are checked after a run.
struct Commit {
  std::vector<CanvasNote> notes = {note(1, 1.0, 2.0, 60.0f), note(2, 3.0, 4.0, 64.0f),
                                   note(3, 6.0, 7.0, 70.0f)};
  CanvasView view;
  CanvasEvents events;
  NoteSelection selection;
  void run(const ScaleMask& scale = ScaleMask::chromatic()) {
    commit_gesture(kLayout, notes, selection, scale, view, events);
  }
  // No drag is passed, so this is the note's resting place, whatever the view holds.
  ui::Rect rect(std::size_t i) const {
    return note_blob_rect(notes[i], kLayout, std::nullopt, ScaleMask::chromatic()).rect;
  }
};

TEST(GestureCommit, MarqueeSelectsTouchingNotesEitherWay) {
  Commit c;
  const ui::Rect a = c.rect(0);
  const ui::Rect b = c.rect(1);
  // From the middle of note 1 to exactly the left edge of note 2: both count.
  for (bool reversed : {false, true}) {
    Commit k;
    Marquee m{a.center().x, a.min.y - 200.0f, b.min.x, b.max.y + 200.0f, 0};
    // The braces build the new marquee from the old corners before the assignment, so swapping in
    // place loses none of them.
    if (reversed) m = {m.x1, m.y1, m.x0, m.y0, 0};
    k.view.marquee = m;
    k.selection = {3};
    k.run();
    ASSERT_EQ(k.events.size(), 1u);
    // With 0 as the marquee's last value, the earlier selection of note 3 is replaced.
    EXPECT_EQ(k.events[0].get<CanvasEvent::SelectNotes>()->ids, (NoteSelection{1, 2}));
    EXPECT_FALSE(k.view.marquee);
  }
  // With 1 as the last value the earlier selection stays: note 3 and the touched note 1 give {1,
  // 3}, in ascending order.
  c.view.marquee = Marquee{a.min.x, a.min.y, a.max.x, a.max.y, 1};
  c.selection = {3};
  c.run();
  EXPECT_EQ(c.events[0].get<CanvasEvent::SelectNotes>()->ids, (NoteSelection{1, 3}));
}

TEST(GestureCommit, PitchDragCommitsWithAudition) {
  struct Case {
    bool snap;
    float want;
  } cases[] = {{false, 64.0f + 0.6f}, {true, 65.0f}};
  // Dragging 64 by 0.6 gives 64.6, which snaps to 65, the nearest note of C major. The unsnapped
  // value is written as the same float sum, because the pitches are compared exactly below.
  for (const Case& k : cases) {
    Commit c;
    c.view.drag = DragPreview{DragPreview::Pitch{{{2, 64.0f}}, 2, 0.6f, 0.0f, k.snap, false}};
    c.run(c_major());
    ASSERT_EQ(c.events.size(), 2u);
    // The audition comes first and the final pitches second; the indices rely on that order.
    EXPECT_FLOAT_EQ(c.events[0].get<CanvasEvent::AuditionPitch>()->pitch, k.want);
    const auto* set = c.events[1].get<CanvasEvent::SetPitches>();
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->final);
    EXPECT_EQ(set->pitches, (std::vector<NotePitch>{{2, k.want}}));
    EXPECT_FALSE(c.view.drag);
  }
  Commit c;  // the anchor is not among the dragged notes
  // Without the anchor's start pitch there is nothing to audition, so one event remains. The note
  // itself still moves: 95 + 3 = 98 is held at 96, the top of the range.
  c.view.drag = DragPreview{DragPreview::Pitch{{{1, 95.0f}}, 9, 3.0f, 0.0f, false, false}};
  c.run();
  ASSERT_EQ(c.events.size(), 1u);
  EXPECT_EQ(c.events[0].get<CanvasEvent::SetPitches>()->pitches,
            (std::vector<NotePitch>{{1, 96.0f}}));
}

TEST(GestureCommit, PropertyDragCommitsQuantizedValues) {
  Commit c;
  // Note 1 would reach 14.04 dB and stops at 12, the top of the gain range. Note 2 comes to 1.04
  // and is rounded to 1.0, in steps of 0.1 dB.
  c.view.drag = DragPreview{
      DragPreview::Property{{{1, 10.0f}, {2, -3.0f}}, 1, 4.04f, 0.0f, true, PropertyKind::Gain}};
  c.run();
  const auto* set = c.events.at(0).get<CanvasEvent::SetProperty>();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->kind, PropertyKind::Gain);
  EXPECT_TRUE(set->final);
  ASSERT_EQ(set->values.size(), 2u);
  EXPECT_FLOAT_EQ(set->values[0].value, 12.0f);
  EXPECT_FLOAT_EQ(set->values[1].value, 1.0f);
}

TEST(GestureCommit, RipplingRetimeReportsNoRightNeighbour) {
  for (bool ripple : {false, true}) {
    Commit c;
    DragPreview::Time t;
    t.note = 1;
    // The neighbour's times belong to the drag itself: they differ from note 2 in the list, which
    // starts at 3.0.
    t.right = DragPreview::Neighbour{2, 2.0, 3.0, 1.0};
    t.orig_start = t.new_start = 1.0;
    t.orig_end = 2.0;
    t.new_end = 2.5;
    t.ripple = ripple;
    c.view.drag = DragPreview{t};
    c.run();
    const auto* ev = c.events.at(0).get<CanvasEvent::Retime>();
    ASSERT_TRUE(ev);
    EXPECT_TRUE(ev->final);
    EXPECT_EQ(ev->has_right, !ripple);
    if (!ripple) {
      // Without ripple the seam moves as one, so the neighbour's new start is the dragged end,
      // 2.5.
      EXPECT_DOUBLE_EQ(ev->right_new_start, 2.5);
    }
  }
}

TEST(GestureCommit, RulerPanAndZoomDragsEndSilently) {
  const DragPreview kinds[] = {{DragPreview::RulerSelect{1.0, 2.0}},
                               {DragPreview::RulerZoom{}},
                               {DragPreview::Pan{}},
                               {DragPreview::Zoom{}}};
  for (const DragPreview& k : kinds) {
    Commit c;
    c.view.drag = k;
    c.run();
    // The drag is gone after the run although nothing was reported.
    EXPECT_TRUE(c.events.empty());
    EXPECT_FALSE(c.view.drag);
  }
  Commit c;  // a draw stroke before any drag, which stays
  c.view.draw_stroke = DrawStroke{{{1.0, 60.0f}, {1.1, 61.0f}}, 1};
  c.view.drag = DragPreview{DragPreview::Pan{}};
  c.run();
  // One run finishes one gesture: the stroke is committed as final, and the pan waits for another
  // run.
  ASSERT_EQ(c.events.size(), 1u);
  EXPECT_TRUE(c.events[0].get<CanvasEvent::DrawPath>()->final);
  EXPECT_TRUE(c.view.drag);
}

}  // namespace
}  // namespace ostrel::pitch
