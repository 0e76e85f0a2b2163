// The piano-roll dock's geometry, hit tests and wheel as tables, and its pointer
// gestures through scripted harness frames: the commands each one pushes, in order.

#include "views/dock/pianoroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "views/command_text.h"
#include "views/dock/roll_rig.h"

namespace grumbolt {
namespace {

using testing::input_with;
using testing::kDock;
using testing::roll_x;
using testing::roll_y;
using testing::RollRig;
using testing::row_y;
using Texts = std::vector<std::string>;

Texts texts(const std::vector<EditorCommand>& commands) {
  return testing::command_texts(commands);
}

// Stands for a broken size, zoom or pointer position. Comparisons with it are false, so a plain
// range check could let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The note is made on string 0 and then given its pitch directly. The default velocity of 90
// reappears in the audition texts, such as "AuditionPitch 40 90".
EditorNote pitched(std::string id, std::uint64_t start, std::uint64_t end, std::int32_t pitch,
                   std::uint8_t velocity = 90) {
  EditorNote n = testing::note_at(std::move(id), start, end, 0);
  n.pitch = pitch;
  n.velocity = velocity;
  return n;
}

// The range is the notes' span plus one row on either side, raised to at least 14 rows and kept
// within the tuning. Pitch 40 gives 39 to 41, which grows upward to 52. Pitch 66 gives 65 to 67,
// already at the top, so the low end drops to 54. Pitches 28 and 67 get no margin because both
// ends are at the limit.
TEST(RollLayout, PitchRowsFollowTheNotesWithinTheTuning) {
  struct Case {
    const char* name;
    Tuning tuning;
    std::vector<std::int32_t> pitches;
    std::int32_t low, high;
  };
  const Case cases[] = {
      {"no notes: 16 rows from the lowest open string", Tuning::Standard4, {}, 28, 43},
      {"five strings start at B0", Tuning::Standard5, {}, 23, 38},
      {"one note grows upward to 14 rows", Tuning::Standard4, {40}, 39, 52},
      {"at the top it grows downward", Tuning::Standard4, {66}, 54, 67},
      {"a margin of one row, kept in range", Tuning::Standard4, {28, 67}, 28, 67},
      {"wide spread keeps its own rows", Tuning::Standard4, {30, 60}, 29, 61},
  };
  for (const Case& c : cases) {
    std::vector<EditorNote> notes;
    for (std::int32_t p : c.pitches) notes.push_back(pitched("n", 0, 500, p));
    TimelineInput in = input_with(notes);
    in.tuning = c.tuning;
    const RollLayout l = RollLayout::compute(kDock, in);
    EXPECT_EQ(l.low_pitch, c.low) << c.name;
    EXPECT_EQ(l.high_pitch, c.high) << c.name;
    EXPECT_GE(l.rows(), 14) << c.name;
  }
}

TEST(RollLayout, SpanScrollAndLanes) {
  struct Case {
    std::uint64_t content_end;
    float zoom;
    std::uint64_t scroll;
    std::uint64_t end, span, first;
  };
  // The span is the axis length divided by the zoom, and the last scroll position is the length
  // minus the span. At zoom 4 that is 16000 / 4 = 4000 and 16000 - 4000 = 12000, so a scroll of
  // 99000 becomes 12000. At zoom 48 the quotient is 333, which is raised to 400.
  const Case cases[] = {
      {16000, 1.0f, 0, 16000, 16000, 0},         // zoom 1 shows everything
      {16000, 48.0f, 0, 16000, 400, 0},          // never below 400 ms
      {16000, kNaN, 500, 16000, 16000, 0},       // a zoom that is not a number acts as 1
      {16000, 100.0f, 0, 16000, 400, 0},         // at most 48
      {16000, 4.0f, 99000, 16000, 4000, 12000},  // scroll kept inside the axis
      {0, 1.0f, 0, 1000, 1000, 0},               // the axis is at least 1 s
  };
  for (const Case& c : cases) {
    TimelineInput in = input_with({});
    in.content_end_ms = c.content_end;
    in.zoom = c.zoom;
    in.scroll_ms = c.scroll;
    const RollLayout l = RollLayout::compute(kDock, in);
    EXPECT_EQ(l.end_ms, c.end);
    EXPECT_EQ(l.span_ms, c.span) << c.zoom;
    EXPECT_EQ(l.scroll_ms, c.first) << c.scroll;
  }
  // The velocity lane takes 27 percent of the height but at most 60 points: 318 leaves 258, and
  // 160 leaves 116.8. At 100 the share would end the grid at 73, yet it ends at 82, which keeps 64
  // points below the 18-point ruler. A height that is not a number gives the same 82.
  const struct {
    float height, grid_bottom;
  } lanes[] = {{318.0f, 258.0f}, {160.0f, 160.0f - 0.27f * 160.0f}, {100.0f, 82.0f}, {kNaN, 82.0f}};
  for (const auto& c : lanes) {
    const RollLayout l = RollLayout::compute({{0.0f, 0.0f}, {400.0f, c.height}}, input_with({}));
    EXPECT_FLOAT_EQ(l.grid.max.y, c.grid_bottom) << c.height;
    EXPECT_EQ(l.velocity.min.y, l.grid.max.y);
    EXPECT_EQ(l.grid.min.x, 54.0f);
    EXPECT_EQ(l.grid.min.y, 18.0f);
  }
}

TEST(RollLayout, MappingsBetweenPointsPitchesAndTimes) {
  const RollLayout l = RollLayout::compute(kDock, input_with({}));
  // The grid runs from y 18 to 258 with 16 rows, so a row is 15 points high. y 32.9 is still in
  // the top row and 33.0 opens the next one. Positions outside the grid go to the nearest row, and
  // NaN to the top one.
  const struct {
    float y;
    std::int32_t pitch;
  } rows[] = {{18.0f, 43},  {32.9f, 43},  {33.0f, 42}, {257.9f, 28},
              {400.0f, 28}, {-50.0f, 43}, {kNaN, 43}};
  for (const auto& c : rows) EXPECT_EQ(l.pitch_at_y(c.y), c.pitch) << c.y;
  // 16000 ms over 800 points is 20 ms a point, counted from the grid's left edge at 54: x 454 is
  // 400 points in, so 8000 ms. Results stay between 0 and the end of the axis.
  const struct {
    float x;
    std::uint64_t ms;
  } times[] = {{54.0f, 0}, {454.0f, 8000}, {854.0f, 16000}, {2000.0f, 16000}, {0.0f, 0}, {kNaN, 0}};
  for (const auto& c : times) EXPECT_EQ(l.time_at_x(c.x), c.ms) << c.x;

  // A 10 ms note is still 8 points wide; a pitch off the rows sits on the nearest edge.
  const ui::Rect shortest = l.note_rect(pitched("a", 1000, 1010, 40));
  // At 20 ms a point these 10 ms would be half a point wide, too narrow to see or grab. The
  // widening goes to the right, so the left edge still marks the start.
  EXPECT_FLOAT_EQ(shortest.min.x, roll_x(1000));
  EXPECT_FLOAT_EQ(shortest.width(), 8.0f);
  EXPECT_FLOAT_EQ(shortest.center().y, roll_y(40));
  EXPECT_FLOAT_EQ(shortest.height(), 14.0f);
  EXPECT_FLOAT_EQ(l.note_rect(pitched("b", 0, 500, 99)).center().y, roll_y(43));
  EXPECT_FLOAT_EQ(l.note_rect(pitched("c", 0, 500, 5)).center().y, roll_y(28));
}

TEST(RollHitTests, NotesStemsAndMarquee) {
  TimelineInput in = input_with({pitched("a", 1000, 2000, 40), pitched("b", 1500, 2500, 40),
                                 pitched("c", 4000, 4010, 35), pitched("d", 4300, 5000, 35)});
  // Zoom 1 gives the 20 ms a point that the distances in the tables below are worked out with.
  in.zoom = 1.0f;
  const RollLayout l = RollLayout::compute(kDock, in);
  const struct {
    ui::Vec2 at;
    const char* id;  // nullptr: none
  } hits[] = {
      {{roll_x(1200), row_y(l, 40)}, "a"},
      {{roll_x(1700), row_y(l, 40)}, "b"},         // the later note is on top
      {{roll_x(1000) - 2.0f, row_y(l, 40)}, "a"},  // within 3 points left
      {{roll_x(1000) - 4.0f, row_y(l, 40)}, nullptr},
      {{roll_x(4000) + 4.0f, row_y(l, 35)}, "c"},  // inside the 8-point rectangle
      {{roll_x(1200), row_y(l, 40) - 8.5f}, "a"},  // 1.5 above the 14-point note
      {{roll_x(1200), row_y(l, 41)}, nullptr},
  };
  for (const auto& c : hits) {
    const EditorNote* n = hit_test_roll_note(l, c.at, in.notes);
    EXPECT_EQ(n ? n->id : "none", c.id ? c.id : "none") << c.at.x << "," << c.at.y;
  }
  // Stems stand at the notes' starts, and the nearest one wins within a limited reach. The point
  // at 6000 ms is 85 points from the last stem, so it finds none.
  const struct {
    float x;
    const char* id;
  } stem_cases[] = {
      {roll_x(1000) + 5.0f, "a"},
      {roll_x(1300), "b"},  // 15 from a, 10 from b
      {roll_x(4150), "c"},  // 7.5 from both: the first stays
      {roll_x(6000), nullptr},
  };
  for (const auto& c : stem_cases) {
    const EditorNote* n = find_velocity_stem(l, c.x, in.notes);
    // Whether a stem was found is compared first, so the id is read only from a real note.
    ASSERT_EQ(n != nullptr, c.id != nullptr) << c.x;
    if (n) {
      EXPECT_EQ(n->id, c.id) << c.x;
    }
  }
  // Edges count: a marquee ending exactly on a note's left edge takes it.
  const ui::Rect a = l.note_rect(in.notes[0]);
  EXPECT_EQ(collect_marquee_notes(l, {{a.min.x - 30.0f, a.min.y}, {a.min.x, a.max.y}}, in.notes),
            (EditorSelection{"a"}));
  EXPECT_TRUE(
      collect_marquee_notes(l, {{a.min.x - 30.0f, a.min.y}, {a.min.x - 0.5f, a.max.y}}, in.notes)
          .empty());
}

TEST(RollWheel, PanAndZoomWithinTheirLimits) {
  TimelineInput in = input_with({});
  in.zoom = 4.0f;  // 4000 ms over 800 points
  in.scroll_ms = 2000;
  const RollLayout l = RollLayout::compute(kDock, in);
  // One point is 5 ms here. Panning by -100 moves 100 x 5 x 1.6 = 800 ms, from 2000 to 2800. The
  // larger pans stop at 0 and at 12000, which is the axis less the visible 4000. Zoom values are
  // factors on the current 4, so 100 would give 400 and stops at 48, and 0.1 would give 0.4 and
  // stops at 1.
  const struct {
    WheelIntent intent;
    const char* want;
  } cases[] = {
      {{WheelIntent::Kind::Pan, -100.0f}, "SetScroll 2800"},  // 1.6 x the distance
      {{WheelIntent::Kind::Pan, 400.0f}, "SetScroll 0"},
      {{WheelIntent::Kind::Pan, -9000.0f}, "SetScroll 12000"},
      {{WheelIntent::Kind::Zoom, 2.0f}, "SetZoom 8"},
      {{WheelIntent::Kind::Zoom, 100.0f}, "SetZoom 48"},
      {{WheelIntent::Kind::Zoom, 0.1f}, "SetZoom 1"},
  };
  for (const auto& c : cases) {
    std::vector<EditorCommand> commands;
    handle_roll_wheel(l, c.intent, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(testing::command_text(commands[0]), c.want) << c.intent.value;
  }
}

// A marquee this small counts as a click on empty grid. The seek uses the release point: 3 points
// past 6000 ms at 20 ms a point is 6060. With Shift or Ctrl held the selection is kept, though the
// seek still happens.
TEST(RollGestures, SmallMarqueeClearsAndSeeksUnlessAModifierWasHeld) {
  const ui::Modifiers shift = ui::Modifiers::shift_only();
  const ui::Modifiers ctrl = ui::Modifiers::command_only();
  const struct {
    ui::Modifiers mods;
    Texts want;
  } cases[] = {
      {{}, {"ClearSelection", "Seek 6060"}},
      {shift, {"Seek 6060"}},
      {ctrl, {"Seek 6060"}},
  };
  for (const auto& c : cases) {
    RollRig rig;
    // Something must be selected at the start, so that clearing it and keeping it can be told
    // apart.
    rig.selection = {"x"};
    rig.harness.set_modifiers(c.mods);
    // Out past the drag threshold and back: a 3 x 3 marquee at the release.
    const ui::Vec2 p{roll_x(6000), roll_y(36)};
    EXPECT_EQ(texts(rig.drag(p, {{p.x + 30.0f, p.y + 30.0f}, {p.x + 3.0f, p.y + 3.0f}})), c.want);
    EXPECT_EQ(rig.gesture.drag, RollGesture::Drag::None);
  }
}

TEST(RollGestures, LargerMarqueeSelectsWhatItTouches) {
  RollRig rig;
  rig.input = input_with({pitched("a", 1000, 2000, 40), pitched("b", 5000, 6000, 30)});
  rig.selection = {"b"};
  const ui::Vec2 from{roll_x(500), roll_y(42)}, to{roll_x(1500), roll_y(39)};
  // Without a modifier the marquee replaces the selection, so "b" is gone from the command.
  EXPECT_EQ(texts(rig.drag(from, {to})), Texts{"SetSelection a"});
  rig.harness.set_modifiers(ui::Modifiers::shift_only());
  // The rig does not apply the commands it collects: its selection is still "b" after the first
  // drag, which is why Shift gives "a,b" here.
  EXPECT_EQ(texts(rig.drag(from, {to})), Texts{"SetSelection a,b"});
}

TEST(RollGestures, MovesStayOnTheAxisAndInTheTuningsRange) {
  struct Case {
    const char* name;
    ui::Vec2 to;
    Texts want;
  };
  // "a" is selected and dragged; "b" moves with it. Rows 29 .. 42.
  const std::vector<EditorNote> notes{pitched("a", 1000, 2000, 40), pitched("b", 3000, 3500, 30)};
  const RollLayout l = RollLayout::compute(kDock, input_with(notes));
  const ui::Vec2 grab{roll_x(1500), row_y(l, 40)};
  // The grab is at 1500 ms on row 40. Releasing at 2510 is a shift of 1010 ms, snapped to 1000.
  // Releasing left of the grid would shift by -1500, but "a" starts at 1000 and stops the pair at
  // -1000. Releasing below the grid means row 29, 11 rows down, but "b" at 30 may only reach 28,
  // so both move by -2. A total move of zero pushes nothing.
  const Case cases[] = {
      {"right by a snapped second, up two rows",
       {roll_x(2510), row_y(l, 42)},
       {"MoveNotesByPitch 2 1000"}},
      {"left past 0 stops at the earliest note",
       {20.0f, row_y(l, 40)},
       {"MoveNotesByPitch 0 -1000"}},
      {"down past the lowest row", {roll_x(1500), 310.0f}, {"MoveNotesByPitch -2 0"}},
      {"back where it began", {roll_x(1500), row_y(l, 40)}, {}},
  };
  for (const Case& c : cases) {
    RollRig rig;
    // "b" sits at E1 + 2, so the pair can go down two semitones at most.
    rig.input = input_with(notes);
    rig.selection = {"a", "b"};
    // The first stop lies 40 points away, so the press has become a drag even in the case that
    // ends where it began.
    EXPECT_EQ(texts(rig.drag(grab, {{grab.x + 40.0f, grab.y}, c.to})), c.want) << c.name;
  }
}

// The grabbed note was not part of the selection, so it replaces "b" before the move is pushed.
// The pointer ends at the x of the grab, one row up, which makes the move 1 semitone and 0 ms.
TEST(RollGestures, GrabbingAnUnselectedNoteSelectsItAlone) {
  RollRig rig;
  rig.input = input_with({pitched("a", 1000, 2000, 40), pitched("b", 3000, 3500, 30)});
  rig.selection = {"b"};
  const RollLayout l = rig.layout();
  const ui::Vec2 grab{roll_x(1500), row_y(l, 40)};
  EXPECT_EQ(texts(rig.drag(grab, {{grab.x + 40.0f, row_y(l, 41)}, {grab.x, row_y(l, 41)}})),
            (Texts{"SetSelection a", "MoveNotesByPitch 1 0"}));
}

// No drag is ever reported here, so the gesture has to compare the press and release points
// itself. 1500 to 2510 is 1010 ms, snapped to 1000, and row 40 to 41 is one semitone, the same
// result a slow drag would give.
TEST(RollGestures, NoteFlickedBetweenTwoFramesStillMoves) {
  RollRig rig;
  rig.input = input_with({pitched("a", 1000, 2000, 40)});
  const RollLayout l = rig.layout();
  rig.harness.move_to({roll_x(1500), row_y(l, 40)});
  rig.frame();
  // Only the button records arrive, both in one frame: the toolkit sees a click.
  rig.harness.press();
  rig.harness.push(
      ui::Event::pointer_button({roll_x(2510), row_y(l, 41)}, ui::PointerButton::primary, false));
  EXPECT_EQ(texts(rig.frame()), (Texts{"SetSelection a", "MoveNotesByPitch 1 1000"}));
  // The gesture must also be finished in that one frame, or the next pointer move would carry the
  // note along.
  EXPECT_FALSE(rig.gesture.busy());
}

TEST(RollGestures, ReleasingWithoutADragEndDropsTheGesture) {
  RollRig rig;
  rig.input = input_with({pitched("a", 1000, 2000, 40)});
  // The gesture is set by hand to a move in progress while no button is down, as if the end of the
  // drag had been lost. The pointer is 1500 ms away from the press, yet the frame must push no
  // move and must reset the state.
  rig.gesture.drag = RollGesture::Drag::Move;
  rig.gesture.moving_ids = {"a"};
  rig.gesture.press = {roll_x(1500), roll_y(40)};
  rig.harness.move_to({roll_x(3000), roll_y(40)});
  EXPECT_TRUE(rig.frame().empty());
  EXPECT_EQ(rig.gesture.drag, RollGesture::Drag::None);
}

TEST(RollGestures, DoubleClicksAddOnlyOnEmptyGrid) {
  struct Case {
    const char* name;
    BassGrid grid;
    bool snap;
    ui::Vec2 at;
    Texts want;  // of the second click
  };
  const std::vector<EditorNote> notes{pitched("a", 1000, 2000, 40)};
  const RollLayout l = RollLayout::compute(kDock, input_with(notes));  // rows 39 .. 52
  // An eighth is 250 ms here and a sixteenth 125, which is raised to the shortest new note of 160.
  // With snap, 2520 and 2620 both go to 2500. Without snap the start stays at 2620, but the length
  // is still one grid step.
  const Case cases[] = {
      {"sixteenths: one step is below 160 ms",
       BassGrid::Sixteenth,
       true,
       {roll_x(2520), row_y(l, 45)},
       {"AddNoteAtPitch 45 2500 160"}},
      {"eighths: one step",
       BassGrid::Eighth,
       true,
       {roll_x(2620), row_y(l, 45)},
       {"AddNoteAtPitch 45 2500 250"}},
      {"snap off keeps the time",
       BassGrid::Eighth,
       false,
       {roll_x(2620), row_y(l, 45)},
       {"AddNoteAtPitch 45 2620 250"}},
      {"over a note nothing", BassGrid::Eighth, true, {roll_x(1500), row_y(l, 40)}, {}},
  };
  for (const Case& c : cases) {
    RollRig rig;
    rig.input = input_with(notes);
    rig.input.grid = c.grid;
    rig.input.snap = c.snap;
    rig.harness.click_at(c.at);
    // The commands of the first click, such as its seek, are dropped here so that they do not mix
    // with those of the second.
    rig.frame();
    rig.harness.click_at(c.at);
    EXPECT_EQ(texts(rig.frame()), c.want) << c.name;
  }
}

// A key is played at a fixed velocity of 108, a note at its own, here 90. On a note the selection
// comes before the audition. x 20 lies left of the grid, over the keys, and y 9 lies in the
// 18-point ruler.
TEST(RollGestures, ClicksByPlace) {
  const std::vector<EditorNote> notes{pitched("a", 1000, 2000, 40)};
  const RollLayout l = RollLayout::compute(kDock, input_with(notes));  // rows 39 .. 52
  const struct {
    const char* name;
    ui::Vec2 at;
    ui::Modifiers mods;
    Texts want;
  } cases[] = {
      {"ruler seeks", {roll_x(4000), 9.0f}, {}, {"Seek 4000"}},
      {"a key auditions its pitch", {20.0f, row_y(l, 47)}, {}, {"AuditionPitch 47 108"}},
      {"the lane label above the keys does nothing", {20.0f, 9.0f}, {}, {}},
      {"a note selects and auditions",
       {roll_x(1500), row_y(l, 40)},
       {},
       {"SetSelection a", "AuditionPitch 40 90"}},
      {"with Ctrl it adds to the selection",
       {roll_x(1500), row_y(l, 40)},
       ui::Modifiers::command_only(),
       {"SetSelection a,x", "AuditionPitch 40 90"}},
      {"empty grid clears and seeks",
       {roll_x(8000), row_y(l, 30)},
       {},
       {"ClearSelection", "Seek 8000"}},
  };
  for (const auto& c : cases) {
    RollRig rig;
    rig.input = input_with(notes);
    // "x" names no note in the input. It shows whether a click replaces the selection, adds to it
    // or clears it.
    rig.selection = {"x"};
    rig.harness.set_modifiers(c.mods);
    rig.harness.click_at(c.at);
    EXPECT_EQ(texts(rig.frame()), c.want) << c.name;
  }
}

TEST(RollGestures, VelocityDragFollowsTheLaneWhileTheButtonIsHeld) {
  // The lane runs from y 258 to 318: t = (314 - y) / 50.
  const struct {
    float y;
    std::uint8_t velocity;
  } cases[] = {{314.0f, 16}, {264.0f, 127}, {289.0f, 72},
               {301.5f, 44}, {250.0f, 127}, {330.0f, 16}};
  for (const auto& c : cases) {
    RollRig rig;
    rig.input = input_with({pitched("a", 1000, 2000, 40, 60)});
    // Ten points beside the stem is still within reach, so the pointer need not hit it exactly.
    const ui::Vec2 stem{roll_x(1000) + 10.0f, 300.0f};
    rig.harness.move_to(stem);
    rig.frame();
    rig.harness.press();
    rig.frame();
    rig.harness.move_to({stem.x, 270.0f});
    rig.frame();  // the drag starts and picks the stem
    ASSERT_EQ(rig.gesture.velocity_target, std::optional<std::string>("a"));
    // Does by hand what the SetSelection pushed at the start of the drag would do in the editor,
    // as the rig leaves its selection alone.
    rig.selection = {"a"};
    rig.harness.move_to({stem.x, c.y});
    EXPECT_EQ(texts(rig.frame()), Texts{fmt::format("SetNoteVelocity {} a", c.velocity)}) << c.y;
  }
}

// A target that outlived the button or stayed on under a dialog would go on changing velocities
// with every pointer move.
TEST(RollGestures, VelocityTargetIsDroppedWhenTheButtonIsUpOrADialogOpens) {
  for (const bool by_dialog : {false, true}) {
    RollRig rig;
    rig.input = input_with({pitched("a", 1000, 2000, 40, 60)});
    const ui::Vec2 stem{roll_x(1000), 300.0f};
    rig.harness.move_to(stem);
    rig.frame();
    rig.harness.press();
    rig.frame();
    rig.harness.move_to({stem.x, 270.0f});
    const std::vector<EditorCommand> first = rig.frame();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(testing::command_text(first.front()), "SetSelection a");
    // In the dialog case the button stays down, so the open dialog alone has to end the drag.
    if (by_dialog)
      rig.dialog_open = true;
    else
      rig.harness.release();
    rig.harness.move_to({stem.x, 280.0f});
    // This frame is where the release or the dialog is noticed. Its commands are not checked; the
    // next move is the one that must push nothing.
    rig.frame();
    rig.harness.move_to({stem.x, 290.0f});
    EXPECT_TRUE(rig.frame().empty()) << by_dialog;
    EXPECT_FALSE(rig.gesture.velocity_target) << by_dialog;
  }
}

TEST(RollGestures, SecondaryDragPansAgainstThePointer) {
  RollRig rig;
  rig.input.zoom = 4.0f;  // 5 ms a point
  rig.input.scroll_ms = 4000;
  rig.harness.move_to({400.0f, 100.0f});
  rig.frame();
  rig.harness.press(ui::PointerButton::secondary);
  rig.frame();
  rig.harness.move_to({440.0f, 100.0f});
  const std::vector<EditorCommand> commands = rig.frame();
  ASSERT_EQ(commands.size(), 1u);
  const auto* scroll = std::get_if<edit::SetScroll>(&commands[0]);
  ASSERT_TRUE(scroll);
  // Dragging 40 points to the right lowers the scroll, so the content goes along with the pointer.
  // The exact distance is left open: the checks ask for the direction and for whole points, which
  // are 5 ms each.
  EXPECT_LT(scroll->ms, 4000u);
  EXPECT_EQ(scroll->ms % 5, 0u);
}

}  // namespace
}  // namespace grumbolt
