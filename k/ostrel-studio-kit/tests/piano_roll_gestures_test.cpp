// The note grid's gestures through scripted pointer and key input on the real toolkit:
// hit tests, cursors, clicks, note and group drags, drawing, the marquee, panning,
// auto-scroll, Delete and Escape, and the note context menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ostrel/studio/piano_roll/gestures.h"
#include "support/studio_frame.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using Kind = RollEvent::Kind;
const ui::Modifiers kShift = ui::Modifiers::shift_only();
// The flags are set by position, so a new order of the fields in Modifiers would compile and
// quietly make this another key.
const ui::Modifiers kAlt{true, false, false, false, false};

// Pitch and velocity are taken as int to spare the callers casts, and narrowed to 8 bits here: a
// value above 255 would wrap without a warning.
RollNote note(std::uint64_t id, double start, double end, int pitch, int velocity = 100) {
  RollNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.pitch = static_cast<std::uint8_t>(pitch);
  n.velocity = static_cast<std::uint8_t>(velocity);
  return n;
}

// A 10 s song on a 500-point grid (50 points a second at zoom 1) right of a 40-point key
// gutter, 128 rows of 10 points.
struct GridRig {
  static constexpr double kDuration = 10.0;
  // Holds for a view that starts at 0 s; once the view has scrolled, the same time lies further
  // left.
  static float x(double t, float zoom = 1.0f) { return 40.0f + static_cast<float>(t) * 50.0f * zoom; }
  // The centre of the pitch's row. Pitch 0 is the bottom row, so y falls as pitch rises: pitch 60
  // gives 1280 - 610 + 5 = 675, and pitch 61 lies 10 points higher at 665.
  static float y(int pitch) { return 1280.0f - static_cast<float>(pitch + 1) * 10.0f + 5.0f; }
  // Works at zoom 1. Tests that zoom in still use it as a plain screen position: at zoom 2,
  // at(5.0, p) is x = 290, which then shows 2.5 s.
  static ui::Vec2 at(double t, int pitch) { return {x(t), y(pitch)}; }

  // One frame first, so that the grid is known to the toolkit when the script begins.
  GridRig() { frame(); }

  // Chooses which selection form the grid is given, apart from what `one` and `set` hold. The form
  // matters by itself: a Set with no ids still allows the marquee, and Delete treats One and Set
  // differently.
  enum class Form { None, One, Set };
  NoteSelection selection() const {
    switch (form) {
      case Form::One: return NoteSelection::one(one);
      case Form::Set: return NoteSelection::many(set);
      default: return NoteSelection::none();
    }
  }

  // Runs one toolkit frame over the input queued so far: the view is worked out from `state`, the
  // grid area is registered, and show_gestures fills `events` and `out`. The helpers below queue
  // input and then call this, so a script is a row of frames.
  const std::vector<RollEvent>& frame() {
    f.step([&](ui::Ui& ui) {
      events.clear();
      // Read anew in each frame, so zoom or scroll changed by a gesture, or by a test between
      // frames, reaches the geometry in the next one.
      const RollViewport v = state.viewport(kDuration);
      geometry.keys_rect = {{0, 0}, {40, 1280}};
      geometry.grid_rect = {{40, 0}, {540, 1280}};
      geometry.view_start = v.view_start;
      geometry.view_span = v.view_span;
      geometry.duration = v.duration;
      geometry.row_height = 10.0f;
      // The area starts at x = 0, so presses on the key gutter arrive through the same response as
      // those on the notes.
      grid = ui.interact({{0, 0}, {540, 1280}}, ui.make_id("note-grid"),
                         ui::Sense::click_and_drag());
      GestureInput in;
      in.geometry = &geometry;
      in.notes = NoteSource(std::span<const RollNote>(notes));
      in.selection = selection();
      in.editable = editable;
      in.keyboard = keyboard;
      // An unset menu is passed as a null pointer, so tests that leave `menu` alone run the grid
      // without a context menu.
      in.context_menu = menu ? &menu : nullptr;
      in.duration = kDuration;
      out = show_gestures(ui, grid, in, state, events);
    });
    // Read after the step, when the frame's output is complete.
    cursor = f.h.output().platform.cursor_icon;
    // Auditions can repeat in each frame while a button is held. Left out here, they don't disturb
    // the tests that compare `edits` with an exact list.
    for (const RollEvent& e : events)
      if (e.kind != Kind::AuditionNote && e.kind != Kind::AuditionPitch) edits.push_back(e);
    return events;
  }
  void move(ui::Vec2 p) {
    f.h.move_to(p);
    frame();
  }
  // The move and the press fall in the same frame, so the grid sees the pointer arrive with the
  // button already down.
  void press_at(ui::Vec2 p, ui::PointerButton b = ui::PointerButton::primary) {
    f.h.move_to(p);
    f.h.press(b);
    frame();
  }
  void release(ui::PointerButton b = ui::PointerButton::primary) {
    f.h.release(b);
    frame();
  }
  // Press, move to `to` in four steps, stay pressed.
  void drag_to(ui::Vec2 from, ui::Vec2 to, ui::PointerButton b = ui::PointerButton::primary) {
    press_at(from, b);
    // The fourth step lands exactly on `to`. The button stays down so that a test can look at the
    // preview in `out` before it releases.
    for (int i = 1; i <= 4; ++i) move(from + (to - from) * (static_cast<float>(i) / 4.0f));
  }
  // Press and release are both queued before the frame, so the grid gets a finished click in one
  // step.
  void right_click(ui::Vec2 p) {
    f.h.move_to(p);
    f.h.press(ui::PointerButton::secondary);
    f.h.release(ui::PointerButton::secondary);
    frame();
  }
  void escape() {
    f.h.key_press(ui::Key::escape);
    frame();
  }
  // Looks in the toolkit's memory for the records of a note drag and of a background pan. It tells
  // something only while these types and ids, including the "bg_pan" suffix, match the ones that
  // show_gestures stores under.
  bool holds_records() {
    return f.h.ctx().memory().contains<NoteDrag>(grid.id) ||
           f.h.ctx().memory().contains<PanDrag>(grid.id.with("bg_pan"));
  }
  std::vector<Kind> edit_kinds() const {
    std::vector<Kind> k;
    for (const RollEvent& e : edits) k.push_back(e.kind);
    return k;
  }

  // Larger than the 540 by 1280 grid, so a pointer can also leave the grid and stay in the window.
  StudioFrame f{{600, 1300}};
  std::vector<RollNote> notes;
  Form form = Form::None;
  std::uint64_t one = 0;
  NoteIdSet set;
  PianoRollState state;
  bool editable = true;
  bool keyboard = true;
  NoteContextMenu menu;
  RollGeometry geometry;
  // The last frame's response. Its id is the key for holds_records and for the popup checks, so it
  // has a meaning once a frame has run, which the constructor sees to.
  ui::Response grid;
  std::vector<RollEvent> events;  // the last frame's
  std::vector<RollEvent> edits;   // every frame's, auditions left out
  GestureOutcome out;
  ui::CursorIcon cursor = ui::CursorIcon::default_;
};

// ------------------------------------------------------------------ hit tests

TEST(HitTest, TolerancesZonesAndPreferences) {
  // hit_test needs no toolkit: geometry, notes and a point are enough, so these cases call it
  // directly.
  RollGeometry g;
  g.grid_rect = {{40, 0}, {540, 1280}};
  g.view_span = 10.0;
  g.duration = 10.0;
  g.row_height = 10.0f;
  const float y60 = GridRig::y(60);
  // Note 1 spans x 140..152 (12 points), note 2 x 240..270 (30 points).
  const std::vector<RollNote> list = {note(1, 2.0, 2.24, 60), note(2, 4.0, 4.6, 60),
                                      note(3, 6.0, 7.0, 60), note(4, 6.0, 7.0, 60),
                                      note(5, 8.0, 8.5, 60), note(6, 8.3, 9.0, 60)};
  const NoteSource notes{std::span<const RollNote>(list)};
  const NoteIdSet five = {5};
  // An empty id stands for a miss and goes with HitZone::None.
  struct Case {
    const char* name;
    NoteSelection selection;
    ui::Vec2 point;
    HitMode mode;
    std::optional<std::uint64_t> id;
    HitZone zone;
  } cases[] = {
      {"4 points left, Select: start edge", NoteSelection::none(), {136, y60}, HitMode::Select, 1, HitZone::StartEdge},
      {"4 points left, Draw: nothing", NoteSelection::none(), {136, y60}, HitMode::Draw, std::nullopt, HitZone::None},
      {"selected 1 point right, Draw: end edge", NoteSelection::one(1), {153, y60}, HitMode::Draw, 1, HitZone::EndEdge},
      {"selected 2 points right, Draw: nothing", NoteSelection::one(1), {154, y60}, HitMode::Draw, std::nullopt, HitZone::None},
      {"12-point note: 4-point start edge", NoteSelection::none(), {144, y60}, HitMode::Exact, 1, HitZone::StartEdge},
      {"12-point note: body past 4 points", NoteSelection::none(), {144.5f, y60}, HitMode::Exact, 1, HitZone::Body},
      {"12-point note: end edge", NoteSelection::none(), {148, y60}, HitMode::Exact, 1, HitZone::EndEdge},
      {"30-point note: 6-point start edge", NoteSelection::none(), {246, y60}, HitMode::Exact, 2, HitZone::StartEdge},
      {"30-point note: body past 6 points", NoteSelection::none(), {246.5f, y60}, HitMode::Exact, 2, HitZone::Body},
      {"identical notes: the later one", NoteSelection::none(), {365, y60}, HitMode::Exact, 4, HitZone::Body},
      {"selected and near beats containing", NoteSelection::many(five), {466.0f, y60}, HitMode::Select, 5, HitZone::EndEdge},
      {"between two rows", NoteSelection::none(), {365, GridRig::y(60) + 4.5f}, HitMode::Select, std::nullopt, HitZone::None},
      {"Pan never hits", NoteSelection::none(), {365, y60}, HitMode::Pan, std::nullopt, HitZone::None},
      {"outside the grid", NoteSelection::none(), {30, y60}, HitMode::Select, std::nullopt, HitZone::None},
  };
  for (const Case& c : cases) {
    const NoteHit hit = hit_test(notes, c.selection, g, std::nullopt, c.point, c.mode);
    // Stops the test on a mismatch, so that *c.id below is read only when the case has an id.
    ASSERT_EQ(hit.note.has_value(), c.id.has_value()) << c.name;
    if (hit.note) {
      EXPECT_EQ(hit.note->id, *c.id) << c.name;
    }
    EXPECT_EQ(hit.zone, c.zone) << c.name;
  }

  // Dense: a one-pixel note (at 4 pixels a point) is hit across its column as Body, in any
  // tool, and not on the rest of its 3-point rectangle.
  const DensePlan plan{2000, 0.0, 200.0, 4.0f};
  const std::vector<RollNote> tiny = {note(9, 1.0, 1.004, 60)};  // column 200: x 90..90.25
  const NoteSource tiny_notes{std::span<const RollNote>(tiny)};
  for (HitMode mode : {HitMode::Select, HitMode::Draw, HitMode::Exact}) {
    const NoteHit in_column = hit_test(tiny_notes, NoteSelection::none(), g, plan, {90.1f, y60}, mode);
    ASSERT_TRUE(in_column.note);
    EXPECT_EQ(in_column.zone, HitZone::Body);
    // x = 91.5 is within the 3 points that a very short note is widened to, but outside its
    // quarter-point column, and the column decides here.
    EXPECT_FALSE(hit_test(tiny_notes, NoteSelection::none(), g, plan, {91.5f, y60}, mode).note);
  }
}

// better_hit(a, b) says whether b should replace a. From step to step the criterion just tested is
// made equal again, so the next one down decides: near, inside, distance, selected.
TEST(HitTest, BetterHitOrder) {
  HitCandidate a, b;
  a.distance = b.distance = 0.1;
  b.near = true;
  a.inside = true;
  EXPECT_TRUE(better_hit(a, b));  // near first
  b.near = false;
  EXPECT_FALSE(better_hit(a, b));  // then inside
  a.inside = false;
  b.distance = 0.05;
  EXPECT_TRUE(better_hit(a, b));  // then the smaller distance
  b.distance = 0.1;
  a.selected = true;
  EXPECT_FALSE(better_hit(a, b));  // then selected
  b.selected = true;
  // Because a tie goes to the newcomer, the later of two identical notes in the list is hit, as
  // the table above expects of notes 3 and 4.
  EXPECT_TRUE(better_hit(a, b));  // a full tie: the newcomer
}

// ------------------------------------------------------------------ clicks and drags

TEST(Gestures, PressAndReleaseOnANoteSelectsOnceAndDropsTheDrag) {
  // The press gives the audition alone; the selection follows on release. The stored drag has to
  // go as well, or the next press would find an old one.
  GridRig r;
  r.notes = {note(1, 2.0, 3.0, 60, 80)};
  r.press_at(GridRig::at(2.5, 60));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], RollEvent::audition_note(60, 80));
  EXPECT_EQ(r.cursor, ui::CursorIcon::grab);
  r.release();
  EXPECT_EQ(r.edits, std::vector<RollEvent>{RollEvent::select(1)});
  EXPECT_FALSE(r.holds_records());
  EXPECT_FALSE(r.state.is_interacting());
}

TEST(Gestures, BodyDragInsideTheDeadZoneMovesOneRowUp) {
  GridRig r;
  r.notes = {note(1, 2.0, 3.0, 60)};
  r.state.snap = SnapGrid::Off;  // the dead zone alone keeps the start
  const ui::Vec2 from = GridRig::at(2.5, 60);
  // 1.5 points sideways are 0.03 s and stay in the dead zone, so the start remains at 2.0. The 10
  // points up are one whole row, from pitch 60 to 61.
  r.drag_to(from, from + ui::Vec2{1.5f, -10.0f});
  EXPECT_EQ(r.state.drag_kind, HitZone::Body);
  EXPECT_TRUE(r.out.ghost);
  EXPECT_EQ(r.out.ghost_pitch, 61);
  EXPECT_EQ(r.out.ghost_start, 2.0);
  EXPECT_EQ(r.cursor, ui::CursorIcon::grabbing);
  // Both edits come with the release: a note drag that ends by Escape, further down, reports
  // neither the selection nor the move.
  r.release();
  EXPECT_EQ(r.edits,
            (std::vector<RollEvent>{RollEvent::select(1), RollEvent::move_note(1, 2.0, 61)}));
  EXPECT_FALSE(r.state.is_interacting());
  EXPECT_FALSE(r.holds_records());
}

TEST(Gestures, EdgeDragsSnapAndAltFrees) {
  struct Case {
    const char* name;
    double press, to;
    ui::Modifiers mods;
    RollEvent expected;
  } cases[] = {
      // Sixteenths at 120 BPM are 0.125 s; 2.0 + 0.3 = 2.3 snaps to 2.25.
      {"start edge snaps", 2.0, 2.3, {}, RollEvent::set_note_start(1, 2.25)},
      {"start edge with Alt is free", 2.0, 2.3, kAlt, RollEvent::set_note_start(1, 2.3)},
      {"end edge snaps", 3.0, 3.55, {}, RollEvent::set_note_end(1, 3.5)},
      {"body move snaps the start", 2.5, 2.8, {}, RollEvent::move_note(1, 2.25, 60)},
  };
  for (const Case& c : cases) {
    GridRig r;
    r.notes = {note(1, 2.0, 3.0, 60)};
    r.f.h.set_modifiers(c.mods);
    // Press just inside the edge (the edge zone is 6 points here).
    const float inset = c.press == 2.0 ? 1.0f : c.press == 3.0 ? -1.0f : 0.0f;
    const ui::Vec2 from{GridRig::x(c.press) + inset, GridRig::y(60)};
    r.drag_to(from, {GridRig::x(c.to) + inset, GridRig::y(60)});
    if (c.press != 2.5) {
      EXPECT_EQ(r.cursor, ui::CursorIcon::resize_horizontal) << c.name;
    }
    r.release();
    ASSERT_EQ(r.edits.size(), 2u) << c.name;
    EXPECT_EQ(r.edits[0], RollEvent::select(1)) << c.name;
    EXPECT_EQ(r.edits[1].kind, c.expected.kind) << c.name;
    // Start and end are compared for each kind: the expected event comes from the same factory
    // functions, so a field that the kind doesn't use has to match too. The tolerance covers the
    // way from float points to seconds.
    EXPECT_NEAR(r.edits[1].start, c.expected.start, 1e-6) << c.name;
    EXPECT_NEAR(r.edits[1].end, c.expected.end, 1e-6) << c.name;
  }
}

// Pressing a note that belongs to the set drags the whole set: 2.5 to 3.5 s and pitch 60 to 62
// make one move_selection(1.0, 2), with no select before it that would reduce the set to one note.
TEST(Gestures, GroupDragMovesTheSelectionAndACallerChangeCancelsIt) {
  GridRig r;
  r.notes = {note(1, 2.0, 3.0, 60), note(2, 4.0, 5.0, 64), note(3, 7.0, 8.0, 50)};
  r.form = GridRig::Form::Set;
  r.set = {1, 2};
  r.drag_to(GridRig::at(2.5, 60), GridRig::at(3.5, 62));
  EXPECT_EQ(r.out.group_preview, 0);
  EXPECT_EQ(r.out.group_pitch_delta, 2);
  EXPECT_FALSE(r.out.ghost);
  r.release();
  EXPECT_EQ(r.edits, std::vector<RollEvent>{RollEvent::move_selection(1.0, 2)});

  GridRig c;
  c.notes = r.notes;
  c.form = GridRig::Form::Set;
  c.set = {1, 2};
  c.drag_to(GridRig::at(2.5, 60), GridRig::at(3.5, 60));
  // The set changes between two frames, so the next move finds another selection than the one the
  // drag began with. The drag is dropped, and the release reports no move for a set that the user
  // did not grab.
  c.set.insert(3);  // the caller changed the selection mid-drag
  c.move(GridRig::at(3.6, 60));
  c.release();
  EXPECT_TRUE(c.edits.empty());
  EXPECT_FALSE(c.state.is_interacting());
}

// The press at 2.0 gives a default end of 2.15. Dragging left moves the start to 1.0 and leaves
// that end in place, so the new note runs from 1.0 to 2.15.
TEST(Gestures, DrawingLeftOfThePressKeepsTheDefaultEnd) {
  GridRig r;
  r.state.tool = Tool::Draw;
  r.state.snap = SnapGrid::Off;
  r.drag_to(GridRig::at(2.0, 70), GridRig::at(1.0, 70));
  EXPECT_TRUE(r.out.draw_preview);
  EXPECT_TRUE(r.out.guide);
  EXPECT_EQ(r.out.guide_time, 1.0);
  EXPECT_EQ(r.cursor, ui::CursorIcon::crosshair);
  r.release();
  // Reads `events`, not `edits`, because the audition that follows the new note belongs to the
  // result.
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].kind, Kind::AddNote);
  EXPECT_NEAR(r.events[0].start, 1.0, 1e-9);
  EXPECT_NEAR(r.events[0].end, 2.15, 1e-9);
  EXPECT_EQ(r.events[0].pitch, 70);
  EXPECT_EQ(r.events[1], RollEvent::audition_note(70, 96));
  EXPECT_FALSE(r.state.drawing);
}

TEST(Gestures, ClicksOnEmptyGrid) {
  struct Case {
    const char* name;
    Tool tool;
    GridRig::Form form;
    ui::Modifiers mods;
    int clicks;
    // The kinds reported in the frame of the last click only; for the double click, what the first
    // click reported is not in this list.
    std::vector<Kind> last_frame;
  } cases[] = {
      {"Select click: clear and seek", Tool::Select, GridRig::Form::None, {}, 1, {Kind::ClearSelection, Kind::Seek}},
      {"Shift click with a set: nothing", Tool::Select, GridRig::Form::Set, kShift, 1, {}},
      {"Draw click: a note and its audition", Tool::Draw, GridRig::Form::None, {}, 1, {Kind::AddNote, Kind::AuditionNote}},
      {"Select double click: clear, seek, add without audition", Tool::Select, GridRig::Form::None, {}, 2,
       {Kind::ClearSelection, Kind::Seek, Kind::AddNote}},
  };
  for (const Case& c : cases) {
    GridRig r;
    r.notes = {note(1, 8.0, 9.0, 60)};
    r.state.tool = c.tool;
    r.form = c.form;
    r.f.h.set_modifiers(c.mods);
    for (int i = 0; i < c.clicks; ++i) {
      // Time 4.03 lies in the sixteenth cell from 4.0 to 4.125, and the rig's one note is far away
      // at 8 s, so the click is on empty grid.
      r.f.h.click_at(GridRig::at(4.03, 72));
      r.frame();
    }
    std::vector<Kind> kinds;
    for (const RollEvent& e : r.events) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.last_frame) << c.name;
    for (const RollEvent& e : r.events) {
      if (e.kind == Kind::Seek) {
        // A seek takes the exact time under the pointer, without snapping, while the added note
        // takes its cell.
        EXPECT_NEAR(e.time, 4.03, 1e-4) << c.name;
      }
      if (e.kind == Kind::AddNote) {
        EXPECT_EQ(e.start, 4.0) << c.name;  // the sixteenth cell under the click
        EXPECT_EQ(e.end, 4.125) << c.name;
        EXPECT_EQ(e.pitch, 72) << c.name;
      }
    }
  }
}

TEST(Gestures, NoteClicksSelectToggleAndSeek) {
  GridRig r;
  r.notes = {note(1, 2.0, 3.0, 60)};
  r.form = GridRig::Form::Set;
  r.f.h.set_modifiers(kShift);
  r.f.h.click_at(GridRig::at(2.5, 60));
  r.frame();
  EXPECT_EQ(r.edits, std::vector<RollEvent>{RollEvent::toggle_select(1)});
  // The toggle is cleared so that the list below starts with the plain clicks.
  r.edits.clear();
  r.f.h.set_modifiers({});
  r.f.h.advance(1.0);  // not a double click of the one before
  r.f.h.click_at(GridRig::at(2.5, 60));
  r.frame();
  r.f.h.click_at(GridRig::at(2.5, 60));
  r.frame();
  // The second click is a double click: it selects again and then seeks to the note's start, 2.0,
  // not to the 2.5 under the pointer.
  EXPECT_EQ(r.edits, (std::vector<RollEvent>{RollEvent::select(1), RollEvent::select(1),
                                             RollEvent::seek(2.0)}));
}

TEST(Gestures, KeyGutterAuditionsEveryFrameWhileHeld) {
  GridRig r;
  r.press_at({20, GridRig::y(64)});
  r.frame();
  r.frame();
  // `events` holds the last frame only, two frames after the press, so one audition here means
  // that it is sent again while the key is held.
  EXPECT_EQ(r.events, std::vector<RollEvent>{RollEvent::audition_pitch(64)});
  EXPECT_EQ(r.cursor, ui::CursorIcon::pointing_hand);
  r.release();
  EXPECT_TRUE(r.edits.empty());
}

TEST(Gestures, EscapeEndsEveryGestureWithoutEvents) {
  struct Case {
    const char* name;
    Tool tool;
    GridRig::Form form;
    float zoom;
    ui::Vec2 from, to;
  } cases[] = {
      {"note drag", Tool::Select, GridRig::Form::None, 1.0f, GridRig::at(2.5, 60), GridRig::at(4.0, 62)},
      {"drawing", Tool::Draw, GridRig::Form::None, 1.0f, GridRig::at(5.0, 70), GridRig::at(7.0, 70)},
      {"marquee", Tool::Select, GridRig::Form::Set, 1.0f, GridRig::at(0.5, 70), GridRig::at(4.0, 50)},
      {"pan", Tool::Pan, GridRig::Form::None, 2.0f, GridRig::at(5.0, 70), GridRig::at(3.0, 70)},
  };
  // The marquee case needs the Set form, and the pan case zoom 2, since at zoom 1 the song fits
  // the view and there is nothing to scroll.
  for (const Case& c : cases) {
    GridRig r;
    r.notes = {note(1, 2.0, 3.0, 60)};
    r.state.tool = c.tool;
    r.state.zoom = c.zoom;
    r.form = c.form;
    r.drag_to(c.from, c.to);
    // The gesture has to be running before Escape, or the empty results below would prove nothing.
    EXPECT_TRUE(r.state.is_interacting() || r.holds_records()) << c.name;
    r.escape();
    // Taken after Escape: what was panned until then stays, and the check is that the later move
    // adds nothing to it.
    const float scroll = r.state.scroll;
    // The button is still down here. Neither this move nor the release may start the gesture again
    // or count as a click.
    r.move(c.to + ui::Vec2{-30, 0});
    r.release();
    r.frame();
    EXPECT_TRUE(r.edits.empty()) << c.name << ": " << r.edits.size();
    EXPECT_FALSE(r.state.is_interacting()) << c.name;
    EXPECT_FALSE(r.holds_records()) << c.name;
    EXPECT_EQ(r.state.scroll, scroll) << c.name;  // nothing pans after Escape
  }
}

TEST(Gestures, MarqueeSelectsWhatItTouchesEitherWayRound) {
  struct Case {
    const char* name;
    ui::Vec2 from, to;
    ui::Modifiers at_start, later;
    bool additive;
  } cases[] = {
      {"down and right", GridRig::at(1.5, 62), GridRig::at(4.0, 60), {}, {}, false},
      {"up and left", GridRig::at(4.0, 60), GridRig::at(1.5, 62), {}, {}, false},
      {"Shift at the start adds for good", GridRig::at(1.5, 62), GridRig::at(4.0, 60), kShift, {}, true},
      {"Shift later changes nothing", GridRig::at(1.5, 62), GridRig::at(4.0, 60), {}, kShift, false},
  };
  for (const Case& c : cases) {
    GridRig r;
    // The box covers 1.5 to 4.0 s on pitches 60 to 62. Note 1 lies inside and note 2 is touched by
    // its first half, so both count; note 3 starts after the box and note 4 is above it.
    r.notes = {note(1, 2.0, 3.0, 60), note(2, 3.5, 4.5, 61), note(3, 5.0, 6.0, 61),
               note(4, 2.0, 3.0, 66)};
    r.form = GridRig::Form::Set;
    r.f.h.set_modifiers(c.at_start);
    r.drag_to(c.from, c.to);
    EXPECT_EQ(r.out.marquee_mode, c.additive ? 1 : 0) << c.name;
    EXPECT_EQ(r.cursor, ui::CursorIcon::crosshair) << c.name;
    // Set after the drag and before the release, so these modifiers can affect only the way the
    // marquee ends. Whether it adds was settled at its start.
    r.f.h.set_modifiers(c.later);
    r.release();
    ASSERT_EQ(r.edits.size(), 1u) << c.name;
    EXPECT_EQ(r.edits[0], RollEvent::select_many({1, 2}, c.additive)) << c.name;
  }

  // Switching to Draw mid-marquee cancels it.
  GridRig t;
  t.notes = {note(1, 2.0, 3.0, 60)};
  t.form = GridRig::Form::Set;
  t.drag_to(GridRig::at(1.5, 62), GridRig::at(4.0, 59));
  // The button is still down when the tool changes. The release may then report neither a
  // selection nor a note drawn by the new tool.
  t.state.tool = Tool::Draw;
  t.move(GridRig::at(4.2, 59));
  t.release();
  EXPECT_TRUE(t.edits.empty());
}

TEST(Gestures, BackgroundPanFollowsThePointer) {
  struct Case {
    const char* name;
    float zoom;
    Tool tool;
    ui::PointerButton button;
    float scroll;
  } cases[] = {
      // At zoom 2 the 500-point grid shows 5 of 10 s: 100 points left is 1 s of 5 scrollable.
      {"Select tool, no set: primary pans", 2.0f, Tool::Select, ui::PointerButton::primary, 0.2f},
      {"middle button pans in the Draw tool", 2.0f, Tool::Draw, ui::PointerButton::middle, 0.2f},
      {"a song no longer than the view stays", 1.0f, Tool::Pan, ui::PointerButton::primary, 0.0f},
  };
  for (const Case& c : cases) {
    GridRig r;
    r.state.zoom = c.zoom;
    r.state.tool = c.tool;
    r.press_at(GridRig::at(4.0, 70), c.button);
    r.move(GridRig::at(4.0, 70) + ui::Vec2{-50, 3});
    r.move(GridRig::at(4.0, 70) + ui::Vec2{-100, 8});
    EXPECT_NEAR(r.state.scroll, c.scroll, 1e-5) << c.name;
    // The two moves go 3 and then 8 points down, so the last frame reports 8 - 3 = 5: the delta is
    // per frame, not counted from the press. It is given even where the song can't scroll
    // sideways.
    EXPECT_EQ(r.out.scroll_delta, 5.0f) << c.name;  // the last move's vertical points
    EXPECT_EQ(r.cursor, ui::CursorIcon::grabbing) << c.name;
    r.release(c.button);
    EXPECT_FALSE(r.holds_records()) << c.name;
    EXPECT_TRUE(r.edits.empty()) << c.name;
  }
}

TEST(Gestures, AutoScrollRunsTowardsTheEdgeThePointerMovedTo) {
  struct Case {
    // `reference` is where the press was and `pointer` where it is now. The result is a speed from
    // -1 to 1, negative towards the left edge; 524 is 16 points into the zone from 508 to 540, so
    // 16 / 32 = 0.5.
    float reference, pointer, expected;
  } cases[] = {
      {100, 300, 0.0f},   // not in the last quarter
      {100, 524, 0.5f},   // half-way into the 32-point zone of 40..540
      {100, 600, 1.0f},
      {530, 520, 0.0f},   // moved left: never towards the right edge it is near
      {500, 40, -1.0f},
      {300, 301, 0.0f},   // within 2 points of the press
  };
  for (const Case& c : cases)
    EXPECT_NEAR(edge_autoscroll(c.reference, c.pointer, 40.0f, 540.0f), c.expected, 1e-6)
        << c.pointer;

  GridRig r;
  r.state.zoom = 2.0f;
  r.state.tool = Tool::Draw;
  r.drag_to(GridRig::at(1.0, 70), {530.0f, GridRig::y(70)});
  const float before = r.state.scroll;
  r.frame();  // the pointer rests at the edge: the view still moves
  EXPECT_GT(r.state.scroll, before);
  // With a resting pointer no input would cause another frame, so the grid has to ask for one
  // within 16 ms to keep the scroll going.
  EXPECT_LE(r.f.h.output().platform.repaint_after, 0.016);
}

TEST(Gestures, DeleteKeysFollowTheSelectionForm) {
  struct Case {
    const char* name;
    GridRig::Form form;
    bool focus_first;
    std::vector<RollEvent> expected;
  } cases[] = {
      {"one id, pointer over the grid", GridRig::Form::One, false, {RollEvent::delete_note(1)}},
      {"a set needs keyboard focus", GridRig::Form::Set, false, {}},
      {"a set with focus", GridRig::Form::Set, true, {RollEvent::delete_selection()}},
      {"no selection: nothing", GridRig::Form::None, false, {}},
  };
  for (const Case& c : cases) {
    GridRig r;
    r.notes = {note(1, 2.0, 3.0, 60)};
    r.form = c.form;
    // Both are filled in for all the cases; the form decides which of them the grid sees.
    r.one = 1;
    r.set = {1};
    if (c.focus_first) {
      // The click also sounds a pitch, but in an earlier frame than the one whose `events` are
      // compared below.
      r.f.h.click_at({20, 5});  // the key gutter: focus without a selection change
      r.frame();
    }
    // Over empty grid, so no note is under the pointer: what Delete removes is the selection.
    r.move(GridRig::at(6.0, 80));
    r.f.h.key_press(ui::Key::delete_);
    r.frame();
    EXPECT_EQ(r.events, c.expected) << c.name;
  }
}

TEST(Gestures, FailingTheGuardIdlesEveryMachine) {
  GridRig r;
  r.state.tool = Tool::Draw;
  r.drag_to(GridRig::at(2.0, 70), GridRig::at(4.0, 70));
  ASSERT_TRUE(r.state.drawing);
  // Losing the window's focus stands for input that ends without a release. The drawing is dropped
  // at once, and the release that follows must not add the note.
  ui::Event lost = ui::Event::of(ui::EventKind::window_focused);
  lost.pressed = false;
  r.f.h.push(lost);
  r.frame();
  EXPECT_FALSE(r.state.is_interacting());
  r.release();
  EXPECT_TRUE(r.edits.empty());
}

// ------------------------------------------------------------------ cursor

TEST(HoverCursor, ByToolZoomAndWhatIsUnderThePointer) {
  struct Case {
    const char* name;
    Tool tool;
    GridRig::Form form;
    float zoom;
    ui::Vec2 pointer;
    ui::CursorIcon cursor;
    // 0 is the start edge, 1 the end edge, and 2 means that no edge is under the pointer.
    std::uint8_t grip;
  } cases[] = {
      {"Pan tool over the grid", Tool::Pan, GridRig::Form::None, 1.0f, GridRig::at(6, 70), ui::CursorIcon::grab, 2},
      {"key gutter", Tool::Select, GridRig::Form::None, 1.0f, {20, 300}, ui::CursorIcon::pointing_hand, 2},
      {"note body", Tool::Select, GridRig::Form::None, 1.0f, GridRig::at(2.5, 60), ui::CursorIcon::grab, 2},
      {"note start edge", Tool::Select, GridRig::Form::None, 1.0f, GridRig::at(2.02, 60), ui::CursorIcon::resize_horizontal, 0},
      {"note end edge", Tool::Select, GridRig::Form::None, 1.0f, GridRig::at(3.02, 60), ui::CursorIcon::resize_horizontal, 1},
      {"empty grid, marquee allowed", Tool::Select, GridRig::Form::Set, 1.0f, GridRig::at(6, 70), ui::CursorIcon::crosshair, 2},
      {"empty grid, zoom 1, no set", Tool::Select, GridRig::Form::None, 1.0f, GridRig::at(6, 70), ui::CursorIcon::default_, 2},
      {"empty grid, zoomed in, no set", Tool::Select, GridRig::Form::None, 2.0f, GridRig::at(3, 70), ui::CursorIcon::grab, 2},
  };
  for (const Case& c : cases) {
    GridRig r;
    r.notes = {note(1, 2.0, 3.0, 60)};
    r.state.tool = c.tool;
    r.state.zoom = c.zoom;
    r.form = c.form;
    // The pointer moves with no button down, so this is the hover cursor and not that of a
    // gesture.
    r.move(c.pointer);
    EXPECT_EQ(r.cursor, c.cursor) << c.name;
    EXPECT_EQ(r.out.grip_edge, c.grip) << c.name;
  }
}

// ------------------------------------------------------------------ context menu

TEST(NoteContextMenu, DescribesTheClickedNoteAndTheSelection) {
  struct Case {
    const char* name;
    std::vector<RollNote> notes;
    NoteIdSet set;
    double click;
    // The number of selected notes when the clicked note is one of them, otherwise 0: in the
    // fourth case the set holds note 2, but the click is on note 1.
    std::uint64_t count;
    // Merging needs the selected notes on one pitch with no unselected note between them. `later`
    // asks for a note on the clicked note's pitch after it, and one that starts exactly at its end
    // counts.
    bool mergeable, later;
  } cases[] = {
      {"three same-pitch notes, none between",
       {note(1, 1.0, 2.0, 60), note(2, 3.0, 4.0, 60), note(3, 5.0, 6.0, 60)}, {1, 2, 3}, 3.5, 3, true, true},
      {"one selected note on another pitch",
       {note(1, 1.0, 2.0, 60), note(2, 3.0, 4.0, 60), note(3, 5.0, 6.0, 61)}, {1, 2, 3}, 3.5, 3, false, false},
      {"a stranger in between",
       {note(1, 1.0, 2.0, 60), note(2, 3.0, 4.0, 60), note(4, 4.5, 4.8, 60), note(3, 5.0, 6.0, 60)}, {1, 2, 3}, 3.5, 3, false, true},
      {"unselected note, a later one touching its end",
       {note(1, 1.0, 2.0, 60), note(2, 2.0, 2.5, 60)}, {2}, 1.2, 0, false, true},
      {"the last note on its pitch",
       {note(1, 1.0, 2.0, 60), note(2, 2.0, 2.5, 60)}, {}, 2.2, 0, false, false},
  };
  for (const Case& c : cases) {
    GridRig r;
    r.notes = c.notes;
    r.form = GridRig::Form::Set;
    r.set = c.set;
    std::optional<NoteContext> seen;
    // Runs inside show_gestures while the menu is shown. The context is copied out so that it can
    // be checked after the frame.
    r.menu = [&](ui::Ui& ui, const ui::Response&, const NoteContext& info,
                 std::vector<RollEvent>& events) {
      seen = info;
      if (ui::button(ui, "Delete").clicked()) events.push_back(RollEvent::delete_note(info.note.id));
    };
    r.right_click(GridRig::at(c.click, 60));
    ASSERT_TRUE(seen) << c.name;
    EXPECT_EQ(seen->selected_count, c.count) << c.name;
    EXPECT_EQ(seen->mergeable, c.mergeable) << c.name;
    EXPECT_EQ(seen->later_on_pitch, c.later) << c.name;
    EXPECT_NEAR(seen->time, c.click, 1e-4) << c.name;  // the click's time, not the start
    EXPECT_TRUE(seen->editable);
    EXPECT_TRUE(r.state.menu_note.has_value()) << c.name;
  }
}

TEST(NoteContextMenu, OwnsTheGridWhileOpenAndClosesWhenTheNoteGoes) {
  GridRig r;
  r.notes = {note(1, 2.0, 3.0, 60), note(2, 5.0, 6.0, 60)};
  r.form = GridRig::Form::One;
  r.one = 1;
  int calls = 0;
  r.menu = [&](ui::Ui&, const ui::Response&, const NoteContext&, std::vector<RollEvent>&) {
    ++calls;
  };
  r.right_click(GridRig::at(2.5, 60));
  ASSERT_TRUE(r.f.h.ctx().is_popup_open(ui::context_menu_id(r.grid.id)));
  // The Delete key goes unanswered while the menu is open.
  r.move(GridRig::at(5.5, 70));
  // With one id selected and the pointer over the grid, Delete would otherwise remove note 1, so
  // the empty list is the work of the open menu.
  r.f.h.key_press(ui::Key::delete_);
  r.frame();
  EXPECT_TRUE(r.edits.empty());
  // The menu's content is called again in each frame while it is open, not just on the click.
  EXPECT_GT(calls, 1);
  // The note vanishes: the menu closes and the grid answers again.
  r.notes = {note(2, 5.0, 6.0, 60)};
  // The note that the menu was opened on is gone from the list, so there is nothing left for its
  // entries to act on.
  r.frame();
  EXPECT_FALSE(r.f.h.ctx().is_popup_open(ui::context_menu_id(r.grid.id)));
  EXPECT_FALSE(r.state.menu_note);

  // A right click while a note drag runs opens nothing and the drag goes on.
  GridRig d;
  d.notes = {note(1, 2.0, 3.0, 60), note(2, 5.0, 6.0, 60)};
  d.menu = r.menu;
  d.drag_to(GridRig::at(2.5, 60), GridRig::at(3.5, 60));
  // The secondary button goes down and up while the primary one still holds the drag. The final
  // move, 2.0 + 1.0 = 3.0, shows that the drag lost nothing.
  d.f.h.press(ui::PointerButton::secondary);
  d.f.h.release(ui::PointerButton::secondary);
  d.frame();
  EXPECT_FALSE(d.f.h.ctx().is_popup_open(ui::context_menu_id(d.grid.id)));
  EXPECT_EQ(d.state.drag_kind, HitZone::Body);
  d.release();
  EXPECT_EQ(d.edits, (std::vector<RollEvent>{RollEvent::select(1), RollEvent::move_note(1, 3.0, 60)}));

  // A right click on empty grid opens no note menu.
  GridRig e;
  e.notes = d.notes;
  e.menu = r.menu;
  e.right_click(GridRig::at(8.0, 70));
  EXPECT_FALSE(e.state.menu_note);
  EXPECT_FALSE(e.f.h.ctx().is_popup_open(ui::context_menu_id(e.grid.id)));
}

TEST(NewNoteSpan, SnapCellsDefaultLengthsAndTheSongEnd) {
  // Snapping on, cells counted from 0 s, 0.5 s long: 1.2 falls in the cell from 1.0 to 1.5, and
  // 9.99 in the last one, which ends with the song.
  const SnapSpec snap{true, 0.0, 0.5};
  struct Case {
    double t;
    bool snapped;
    double view_span, duration;
    // Without snapping the length depends on the view: 0.45 s when it shows 10 s, 0.15 s when it
    // shows 1 s. At 9.98 the start is pulled back to 9.9 so that 0.1 s fits before the end; a song
    // of 0.01 s has no room for a note, so the result is empty.
    std::optional<std::pair<double, double>> span;
  } cases[] = {
      {1.2, true, 10, 10, std::pair{1.0, 1.5}},
      {9.99, true, 10, 10, std::pair{9.5, 10.0}},
      {1.2, false, 10, 10, std::pair{1.2, 1.65}},
      {1.2, false, 1, 10, std::pair{1.2, 1.35}},
      {9.98, false, 1, 10, std::pair{9.9, 10.0}},
      {0.0, false, 1, 0.01, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto span = new_note_span(c.t, c.snapped ? snap : SnapSpec{}, c.view_span, c.duration);
    ASSERT_EQ(span.has_value(), c.span.has_value()) << c.t;
    if (span) {
      EXPECT_NEAR(span->first, c.span->first, 1e-9) << c.t;
      EXPECT_NEAR(span->second, c.span->second, 1e-9) << c.t;
    }
  }
}

}  // namespace
}  // namespace ostrel::studio
