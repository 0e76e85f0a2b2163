// The canvas's pointer step through scripted input on the real toolkit: panning by
// button, key-column row zoom, double clicks and single clicks by tool, Escape during a
// drag, a read-only canvas, cursors, and a long touch opening the note menu target.

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// Target and detected pitch start equal, so a note begins without any correction; a test that
// needs one changes the target itself.
CanvasNote note(NoteId id, double start, double end, float pitch) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = 0.6f;
  return n;
}

// Keeps input and view alive between frames as an application would, but does not apply events to
// the input. Notes and selection therefore stay as the test set them, even after the canvas has
// asked for a change.
struct PointerRig {
  testing::CanvasFrame f{{800.0f, 500.0f}};
  CanvasInput input;
  CanvasView view;
  CanvasResponse out;
  CanvasEvents events;  // of every frame since the last clear

  // Two frames run first so that the fitted row height and scroll offset have taken effect and the
  // grid widget is registered. layout() and everything built on it need that.
  PointerRig() {
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 10.0;
    input.notes = {note(1, 1.0, 2.0, 60.0f), note(2, 2.5, 3.5, 62.0f), note(3, 4.0, 5.0, 64.0f)};
    frame();
    frame();
  }
  void frame() {
    f.step([&](ui::Ui& ui) { out = PitchCanvas::show(input, ui, view); });
    // Events are moved out of the response, so tests must read them from this list and not from
    // out.events.
    for (CanvasEvent& e : out.events) events.push_back(std::move(e));
  }
  // Rebuilds the mapping from the grid's last known rectangle and the current view. After changing
  // the view, run a frame before asking for positions.
  CanvasLayout layout() {
    const auto grid = f.h.widget(input.base_id.with("grid"));
    const TimeView::Range r = view.time.visible_range(input.total);
    return CanvasLayout::over(grid->rect, r.start, r.window, view.row_height);
  }
  // Takes an index, not a note id: rect(1) belongs to note 2. The running drag is passed on, so
  // take a position before dragging if the original place is meant.
  ui::Rect rect(std::size_t i) {
    return note_blob_rect(input.notes[i], layout(), view.drag, input.scale).rect;
  }
  // At 7 s nothing lies under the pointer, since the last note ends at 5 s.
  ui::Vec2 empty() {
    const CanvasLayout l = layout();
    return {l.x_of(7.0), l.y_of(62.0f)};
  }
  // Moves in four steps with a frame after each, so the canvas sees a continuing drag and not a
  // single jump. The button is still down on return, which lets a test inspect the drag; release()
  // ends it.
  void drag(ui::Vec2 from, ui::Vec2 to, ui::PointerButton b = ui::PointerButton::primary) {
    f.h.move_to(from);
    frame();
    f.h.press(b);
    frame();
    for (int i = 1; i <= 4; ++i) {
      f.h.move_to(from + (to - from) * (static_cast<float>(i) / 4.0f));
      frame();
    }
  }
  void release(ui::PointerButton b = ui::PointerButton::primary) {
    f.h.release(b);
    frame();
  }
  // Does not advance the clock itself, so two calls at the same point count as a double click.
  void click(ui::Vec2 p) {
    f.h.click_at(p);
    frame();
  }
  // Copies out the events of one kind in the order they came, previews included.
  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const CanvasEvent& e : events)
      if (const T* t = e.get<T>()) out.push_back(*t);
    return out;
  }
};

TEST(CanvasPointer, SecondaryDragPansOnlyOffNotesMiddlePansAnywhere) {
  struct Case {
    ui::PointerButton button;
    bool on_note;
    bool pans;
  } cases[] = {{ui::PointerButton::secondary, true, false},
               {ui::PointerButton::secondary, false, true},
               {ui::PointerButton::middle, true, true}};
  for (const Case& c : cases) {
    PointerRig r;
    // Zoom 2 shows 5 of the 10 s, from 2.5 to 7.5, which leaves room to pan either way. Note 2 and
    // the empty spot at 7 s are both in view.
    r.view.time = {2.0, 2.5};
    r.frame();
    const ui::Vec2 from = c.on_note ? r.rect(1).center() : r.empty();
    r.drag(from, from + ui::Vec2{-50.0f, 0.0f}, c.button);
    r.release(c.button);
    // Dragging left pulls later time into view, so a pan shows as a positive difference.
    const double moved = r.view.time.start - 2.5;
    if (c.pans)
      EXPECT_GT(moved, 0.2) << int(c.button) << c.on_note;
    else
      EXPECT_DOUBLE_EQ(moved, 0.0) << int(c.button) << c.on_note;
  }
}

TEST(CanvasPointer, KeyColumnSidewaysDragZoomsRows) {
  // Ten points give 1.12, but twenty give 1.18 and not 1.24, so a step is capped; the cap
  // downwards is 0.85.
  struct Case {
    float dx, factor;
  } cases[] = {{10.0f, 1.12f}, {20.0f, 1.18f}, {-20.0f, 0.85f}};
  for (const Case& c : cases) {
    PointerRig r;
    const CanvasLayout l = r.layout();
    const float before = r.view.row_height;
    const ui::Vec2 p{l.key.min.x + 30.0f, l.y_of(62.0f)};
    r.f.h.move_to(p);
    r.frame();
    r.f.h.press();
    r.frame();
    // One move and one frame, so the height measured is the result of a single step.
    r.f.h.move_to(p + ui::Vec2{c.dx, 0.0f});
    r.frame();
    EXPECT_NEAR(r.view.row_height, before * c.factor, 1e-3f) << c.dx;
    EXPECT_EQ(r.f.cursor(), ui::CursorIcon::resize_vertical);
    r.release();
  }
}

TEST(CanvasPointer, GainToolDoubleClickResetsTheSelection) {
  PointerRig r;
  r.view.tool = 3;
  // Note 2 is left out. The double click lands on note 1, and the reset must reach note 3 as well
  // because the clicked note is part of the selection.
  r.input.selection = {1, 3};
  r.frame();
  const ui::Vec2 p = r.rect(0).center();
  r.click(p);
  // Drops what the first click caused, so the count below covers the double click alone.
  r.events.clear();
  r.click(p);
  const auto set = r.of<CanvasEvent::SetProperty>();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].kind, PropertyKind::Gain);
  EXPECT_TRUE(set[0].final);
  // Zero is the neutral gain, sent for the whole selection in one final event, not one event per
  // note.
  EXPECT_EQ(set[0].values, (std::vector<NoteValue>{{1, 0.0f}, {3, 0.0f}}));
}

TEST(CanvasPointer, SelectToolDoubleClickSnapsToTheSemitone) {
  PointerRig r;
  r.input.notes[1].target_pitch = 62.4f;
  r.frame();
  const ui::Vec2 p = r.rect(1).center();
  r.click(p);
  r.events.clear();
  r.click(p);
  const auto set = r.of<CanvasEvent::SetPitches>();
  ASSERT_EQ(set.size(), 1u);
  // With nothing selected the clicked note alone is changed, 62.4 going to 62. The snapped pitch
  // is also auditioned, once.
  EXPECT_EQ(set[0].pitches, (std::vector<NotePitch>{{2, 62.0f}}));
  ASSERT_EQ(r.of<CanvasEvent::AuditionPitch>().size(), 1u);
  EXPECT_FLOAT_EQ(r.of<CanvasEvent::AuditionPitch>()[0].pitch, 62.0f);
}

TEST(CanvasPointer, SplitToolSplitsOrGluesByTheDistanceToTheEnd) {
  // Nine points from the end glues note 1 to its successor, while ten points is far enough to
  // split. Note 3 has no successor, so the same nine points split it.
  struct Case {
    std::size_t note;
    float from_end;
    bool glue;
  } cases[] = {{0, 10.0f, false}, {0, 9.0f, true}, {2, 9.0f, false}};
  for (const Case& c : cases) {
    PointerRig r;
    r.view.tool = 5;
    r.frame();
    const ui::Rect rect = r.rect(c.note);
    r.click({rect.max.x - c.from_end, rect.center().y});
    EXPECT_EQ(r.of<CanvasEvent::GlueNotes>().size(), c.glue ? 1u : 0u) << c.note << c.from_end;
    EXPECT_EQ(r.of<CanvasEvent::SplitNote>().size(), c.glue ? 0u : 1u) << c.note << c.from_end;
  }
}

TEST(CanvasPointer, ClickOnEmptyCanvasSeeksAndShiftKeepsTheSelection) {
  for (bool shift : {false, true}) {
    PointerRig r;
    r.input.selection = {2};
    r.frame();
    r.f.h.set_modifiers(shift ? ui::Modifiers::shift_only() : ui::Modifiers{});
    r.click(r.empty());
    const auto seek = r.of<CanvasEvent::Seek>();
    ASSERT_EQ(seek.size(), 1u);
    EXPECT_NEAR(seek[0].time, 7.0, 0.02);
    const auto sel = r.of<CanvasEvent::SelectNotes>();
    ASSERT_EQ(sel.size(), 1u);
    // Both ways one selection event is sent. With Shift it repeats the current ids, and without it
    // an empty list clears them.
    EXPECT_EQ(sel[0].ids, shift ? NoteSelection{2} : NoteSelection{});
  }
}

TEST(CanvasPointer, EscapeDuringADragCommitsNothing) {
  PointerRig r;
  const ui::Vec2 p = r.rect(1).center();
  // Four moves of 11 points upwards. Preview events may already have been sent by now, so the test
  // asks for no final one rather than for none.
  r.drag(p, p + ui::Vec2{0.0f, -44.0f});
  EXPECT_TRUE(r.view.drag);
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::resize_vertical);
  r.f.h.key_press(ui::Key::escape);
  r.frame();
  EXPECT_FALSE(r.view.has_interaction());
  // The button comes up after Escape has ended the drag, and that release must not commit either.
  r.release();
  for (const auto& s : r.of<CanvasEvent::SetPitches>()) EXPECT_FALSE(s.final);

  PointerRig done;  // without Escape the release commits
  // p was computed in the first rig; it fits here because both rigs start from the same notes and
  // frame size.
  done.drag(p, p + ui::Vec2{0.0f, -44.0f});
  done.release();
  const auto set = done.of<CanvasEvent::SetPitches>();
  ASSERT_FALSE(set.empty());
  EXPECT_TRUE(set.back().final);
}

TEST(CanvasPointer, ReadOnlyCanvasNeverEdits) {
  PointerRig r;
  r.input.editable = false;
  r.frame();
  const ui::Vec2 p = r.rect(1).center();
  r.f.h.move_to(p);
  r.frame();
  // Hover and pointer pitch are still reported when editing is off; these are read by note id, so
  // index 1 shows as 2.
  EXPECT_EQ(r.out.hovered, 2u);
  EXPECT_TRUE(r.out.pointer_pitch);
  r.drag(p, p + ui::Vec2{0.0f, -44.0f});
  r.release();
  EXPECT_TRUE(r.of<CanvasEvent::SetPitches>().empty());
  EXPECT_FALSE(r.view.has_interaction());
  r.f.h.click_at(p, ui::PointerButton::secondary);
  r.frame();
  // Refusing edits includes the note menu: a secondary click on a note sets no target.
  EXPECT_FALSE(r.view.menu_target);
}

TEST(CanvasPointer, CursorsByPlace) {
  PointerRig r;
  r.f.h.move_to(r.rect(0).center());
  r.frame();
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::resize_vertical);
  // Two points inside the left edge counts as the resize zone, while the centre of the same note
  // offers the vertical pitch drag.
  r.f.h.move_to({r.rect(0).min.x + 2.0f, r.rect(0).center().y});
  r.frame();
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::resize_horizontal);
  r.f.h.move_to({r.layout().key.min.x + 10.0f, r.rect(0).center().y});
  r.frame();
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::pointing_hand);
  r.view.tool = 8;
  r.f.h.move_to(r.empty());
  r.frame();
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::grab);
}

TEST(CanvasPointer, MarqueeFromEmptyCanvasSelectsOnRelease) {
  PointerRig r;
  const ui::Rect a = r.rect(0);
  const ui::Rect b = r.rect(1);
  const ui::Vec2 from{b.max.x + 5.0f, b.min.y - 30.0f};  // right of note 2, dragged leftwards
  // The box runs leftwards and ends at the centre of note 1, so it has to work with its corners
  // reversed, and partly covering a note is enough to select it. Note 3 starts to the right of it.
  r.drag(from, {a.center().x, a.max.y + 30.0f});
  EXPECT_TRUE(r.view.marquee);
  r.release();
  EXPECT_FALSE(r.view.marquee);
  const auto sel = r.of<CanvasEvent::SelectNotes>();
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].ids, (NoteSelection{1, 2}));
}

TEST(CanvasPointer, CtrlAltDragZoomsWithTheZoomCursor) {
  PointerRig r;
  r.f.h.set_modifiers({true, true, false, false, true});
  const ui::Vec2 p = r.empty();
  r.drag(p, p + ui::Vec2{110.0f, 0.0f});
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::zoom_in);
  // From zoom 1, a drag of 110 points to the right doubles the zoom.
  EXPECT_NEAR(r.view.time.zoom, 2.0, 1e-6);
  r.release();
  EXPECT_FALSE(r.view.drag);
}

TEST(CanvasPointer, AMouseHeldOnANoteThenDraggedOpensNoMenu) {
  PointerRig r;
  const ui::Vec2 p = r.rect(2).center();
  r.f.h.move_to(p);
  r.frame();
  r.f.h.press();
  r.frame();
  // A full second is longer than the 0.6 s that opens the menu by touch, so holding alone must not
  // do it for a mouse.
  r.f.h.advance(1.0);
  r.frame();
  r.f.h.move_to(p + ui::Vec2{0, 30});
  r.frame();
  r.f.h.release();
  r.frame();
  EXPECT_FALSE(r.view.menu_target);
}

TEST(CanvasPointer, LongTouchOnANoteTargetsTheMenu) {
  PointerRig r;
  const ui::Vec2 p = r.rect(2).center();
  r.f.h.move_to(p);
  r.frame();
  r.f.h.touch_down();
  r.frame();
  r.f.h.advance(0.6);
  r.frame();
  // The target is set while the finger is still down, without waiting for a release.
  ASSERT_TRUE(r.view.menu_target);
  EXPECT_EQ(r.view.menu_target->id, 3u);
  // The touch is at the middle of note 3, which runs from 4 to 5 s. The note is selected along
  // with becoming the target.
  EXPECT_NEAR(r.view.menu_target->time, 4.5, 0.02);
  EXPECT_EQ(r.of<CanvasEvent::SelectNotes>().at(0).ids, NoteSelection{3});
}

}  // namespace
}  // namespace ostrel::pitch
