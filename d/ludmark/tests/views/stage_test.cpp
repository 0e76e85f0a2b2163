// The stage: the follow-playhead rule, the tool row in its width classes, how canvas
// and lane events become commands or view-state changes, the lane split's height, and
// edits refused while the engine analyses.

#include "views/workspace/stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "views/shell/editor_catalog.h"
#include "views/shell/menus.h"
#include "views/view_frame.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

using base::Language;
namespace pk = ostrel::pitch;

// Checks the stage both through its free functions and as drawn, where simulated clicks and drags
// go in and view state and commands come out. The engine's side is an EditorSnapshot, in nearly
// all cases from take_snapshot; the code under test gets a WorkspaceViewState to change and a
// PendingCommands list to append to. Pointer input is handled when a frame is built, so the tests
// that click or drag run frames between the steps and read the results afterwards. StageRun keeps
// these pieces together from one frame to the next.
EditorSnapshot playing_take(double playhead) {
  EditorSnapshot s = testing::take_snapshot(4, 60.0);
  s.playback_running = true;
  s.playhead = playhead;
  return s;
}

// Without an analysis the hint depends on the host mode; with one it is the same in both modes.
TEST(Stage, AnEmptyCanvasSaysWhetherATakeWasAnalysed) {
  struct Case {
    bool analysed;
    bool file_mode;
    const char* hint;
  };
  const Case cases[] = {
      {false, false, "Capture this vocal track, or transcribe the linked host track"},
      {false, true, "Drop a vocal take or load the Zurorired demo to inspect pitch"},
      {true, false, "No sung notes were found in this take"},  // silence or noise
      {true, true, "No sung notes were found in this take"},
  };
  for (const Case& c : cases) {
    EditorSnapshot s = testing::take_snapshot(0, 4.0);
    // take_snapshot marks its analysis as present even with zero notes, so the flag has to be set
    // again for each case.
    s.analysis_present = c.analysed;
    if (c.file_mode) s.host_mode = kFileHostMode;
    const WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    const pk::CanvasInput in = canvas_input(s, v, true);
    EXPECT_TRUE(in.notes.empty());
    EXPECT_EQ(in.texts.empty_hint, c.hint) << c.analysed << c.file_mode;
  }
}

// At zoom 6 the 60-second take shows 60 / 6 = 10 s, here 20 to 30. The right-hand trigger is 20 +
// 0.88 * 10 = 28.8, so 28.9 moves the window and 28.7 does not; the new start is 28.9 - 0.18 * 10
// = 27.1. For 59.0 the same sum gives 57.2, which is held at 60 - 10 = 50.
TEST(Stage, FollowPlayheadKeepsThePlayheadInTheWindow) {
  struct Case {
    double playhead;
    bool playing, follow;
    double start;  // after
  };
  const Case cases[] = {
      {28.9, true, true, 27.1},   // past 88 %: 18 % from the left edge
      {28.7, true, true, 20.0},   // inside: no move
      {59.0, true, true, 50.0},   // near the end: the window stops at the take's end
      {12.0, true, true, 10.2},   // before the window
      {28.9, false, true, 20.0},  // not playing
      {28.9, true, false, 20.0},  // follow off
  };
  for (const Case& c : cases) {
    EditorSnapshot s = playing_take(c.playhead);
    s.playback_running = c.playing;
    WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    v.follow_playhead = c.follow;
    v.time_view = {6.0, 20.0};  // a 10-second window of the 60-second take
    follow_playhead(s, v, stage_duration(s));
    EXPECT_NEAR(v.time_view.start, c.start, 1e-9) << c.playhead;
  }
  // With no take the stage still has a length of 8 s, and a take of 0.1 s is widened to 0.5 s.
  EXPECT_DOUBLE_EQ(stage_duration(EditorSnapshot{}), 8.0);
  EditorSnapshot tiny = testing::take_snapshot(1, 0.1);
  EXPECT_DOUBLE_EQ(stage_duration(tiny), 0.5);
}

// The command list is not emptied between frames, so a test that wants only the later commands
// must note the size first. The same view goes into each frame, which is how a change made in one
// is seen by the next.
struct StageRun {
  explicit StageRun(ui::Vec2 size, EditorSnapshot s) : f(size), snapshot(std::move(s)) {}
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      f.frame([&](ui::Ui& ui) { stage_body(ui, snapshot, view, commands); });
  }
  testing::ViewFrame f;
  EditorSnapshot snapshot;
  WorkspaceViewState view = WorkspaceViewState::initial(Language::English);
  PendingCommands commands;
};

// The playhead at 25.0 lies inside the window of 20 to 30 s, so following moves nothing and is
// still on after two frames. The zoom click is what turns it off.
TEST(Stage, ScrollingWhilePlayingTurnsFollowOffForGood) {
  StageRun run({1000, 640}, playing_take(25.0));
  run.view.time_view = {6.0, 20.0};
  run.frames(2);
  ASSERT_TRUE(run.view.follow_playhead);
  run.f.click("Zoom In (+)");
  run.frames(1);
  EXPECT_FALSE(run.view.follow_playhead);
  const double start = run.view.time_view.start;
  // 58 s is far past the window, so a follow rule still at work would move the start.
  run.snapshot.playhead = 58.0;
  run.frames(2);
  EXPECT_DOUBLE_EQ(run.view.time_view.start, start);
  EXPECT_TRUE(ostrel::testing::write_frame_png(run.f.pixels(), "ludmark-stage.png"));
}

// The limits are 132 and 200, and NaN falls to the lower one. It needs care of its own, since
// ordered comparisons with NaN are false and a plain clamp would let it through.
TEST(Stage, LaneSplitHeightIsClampedAndStoredBack) {
  EXPECT_FLOAT_EQ(lane_split_height(40.0f), 132.0f);
  EXPECT_FLOAT_EQ(lane_split_height(500.0f), 200.0f);
  EXPECT_FLOAT_EQ(lane_split_height(NAN), 132.0f);
  struct Case {
    float height;  // of the stage
    float stored, drawn;
  };
  // Below the tool row the 640-point stage keeps 132; a short one shares 132 : 210.
  for (const Case& c : {Case{640, 40, 132}, Case{640, 170, 170}}) {
    StageRun run({900, c.height}, testing::take_snapshot(6, 8.0));
    run.view.waveform_shown = false;
    // A stored 40 must read 132 after the frames, because the height drawn is written back to the
    // view; 170 is within the limits and stays.
    run.view.lane_height = c.stored;
    run.frames(2);
    EXPECT_FLOAT_EQ(run.view.lane_height, c.drawn);
  }
  StageRun run({900, 300}, testing::take_snapshot(6, 8.0));
  run.view.waveform_shown = false;
  run.frames(2);
  // Even of the full 300 points the lane's share would be 300 * 132 / 342, about 115.8, and the
  // tool row takes its height first. The bounds leave room for that height.
  EXPECT_LT(run.view.lane_height, 132.0f);
  EXPECT_GT(run.view.lane_height, 90.0f);
}

// A width of 100, and NaN, are laid out as 240. At 1000 the row is already narrow and compact; at
// 570 the ripple control is a glyph too and the note edits are gone.
TEST(Stage, ToolRowWidthClasses) {
  struct Case {
    float available;
    float width;
    bool glyph_ripple, narrow, compact, note_edits;
  };
  const Case cases[] = {
      {1000, 1000, false, true, true, true},   {570, 570, true, true, true, false},
      {1200, 1200, false, false, false, true}, {100, 240, true, true, true, false},
      {NAN, 240, true, true, true, false},
  };
  for (const Case& c : cases) {
    const ToolRowLayout l = tool_row_layout(c.available);
    EXPECT_FLOAT_EQ(l.width, c.width) << c.available;
    EXPECT_EQ(l.glyph_ripple, c.glyph_ripple) << c.available;
    EXPECT_EQ(l.narrow, c.narrow) << c.available;
    EXPECT_EQ(l.compact, c.compact) << c.available;
    EXPECT_EQ(l.note_edits, c.note_edits) << c.available;
  }
  EXPECT_EQ(tool_tooltip(Language::English, tool_buttons()[0]), "Main Pitch & Length (1 / F1)");
  EXPECT_EQ(zoom_label(1.4), "1.4\u00D7");
  EXPECT_EQ(zoom_label(12.0), "12\u00D7");
}

// The tool row drawn at a given width: which controls are kit buttons and which glyphs.
TEST(Stage, ToolRowShowsItsControlsByWidthAndMode) {
  // As a glyph the ripple control is found by its tooltip, as a kit button by its text, so the two
  // lookups below must give opposite results.
  const std::string ripple_tip(editor_text(Language::English, "tool.ripple_tip"));
  struct Case {
    float width;
    std::uint32_t host_mode;
    bool kit_ripple, kit_toggles, note_edits, guide_menu;
  };
  const Case cases[] = {
      {1000, 0, true, false, true, false},
      {570, 0, false, false, false, false},
      {1200, kFileHostMode, true, true, true, true},
      {1000, kFileHostMode, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    testing::ViewFrame f({c.width + 40, 80});
    EditorSnapshot s = testing::take_snapshot(6, 8.0);
    s.host_mode = c.host_mode;
    WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    PendingCommands commands;
    const std::vector<pk::CanvasNote> notes;
    const auto build = [&](ui::Ui& ui) {
      ui::Ui row = ui.child(ui::Rect::from_min_size({0, 0}, {c.width, 40}), ui::Layout::top_down());
      stage_tool_row(row, s, v, commands, 8.0, false, notes);
    };
    f.frame(build);
    f.frame(build);
    EXPECT_EQ(f.node("Ripple") != nullptr, c.kit_ripple);
    EXPECT_EQ(f.node(ripple_tip) != nullptr, !c.kit_ripple);
    // The node is read before the click's frame is built, since a new frame replaces the tree it
    // belongs to.
    const ui::AccessNode* wave = f.node("Waveform Overview");
    ASSERT_NE(wave, nullptr);
    // The toggle has the same name in both forms, so its width tells them apart: over 40 points it
    // is a kit button.
    EXPECT_EQ(wave->bounds.width() > 40.0f, c.kit_toggles);
    EXPECT_EQ(f.node("Edit") != nullptr, c.note_edits);
    EXPECT_EQ(f.node("Reference Guides") != nullptr, c.guide_menu);
    // Clicking the Warp tool makes it the current tool.
    f.click("Time Tool (Move / Stretch) (7 / F7)");
    f.frame(build);
    EXPECT_EQ(v.tool, Tool::Warp);
    // The current tool is view state, so choosing one queues no command.
    EXPECT_TRUE(commands.empty());
  }
}

// Eight events give seven commands, in the order of the events: SelectNotes changes the view
// alone, so c[0] is already the Seek.
TEST(Stage, CanvasAndLaneEventsAreRouted) {
  using E = pk::CanvasEvent;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  PendingCommands c;
  const pk::CanvasEvents events = {
      {E::SelectNotes{{7, 3}}},  {E::Seek{1.5}},
      {E::LocateAt{2.5}},        {E::SetRange{true, 1.0, 2.0}},
      {E::AuditionPitch{61.5f}}, {E::SetPitches{{{3, 62.0f}}, true}},
      {E::DeleteNotes{{3}}},     {E::MoveWarpMarker{2, 1.2, 1.3, true}},
  };
  route_canvas_events(events, v, c);
  // The ids arrive as 7, 3 and are stored in ascending order.
  EXPECT_EQ(v.selection, (std::vector<NoteId>{3, 7}));
  EXPECT_EQ(v.current_note, std::optional<NoteId>(3));
  ASSERT_EQ(c.size(), 7u);
  EXPECT_DOUBLE_EQ(c[0].get<command::Seek>()->seconds, 1.5);
  EXPECT_DOUBLE_EQ(c[1].get<command::SetSecondPosition>()->seconds, 2.5);
  EXPECT_EQ(*c[2].get<command::SetLoopRange>(), (command::SetLoopRange{1, 1.0, 2.0}));
  EXPECT_FLOAT_EQ(c[3].get<command::AuditionPitch>()->pitch, 61.5f);
  // Pitch, delete and warp-marker edits travel whole inside a CanvasEdit, while the events above
  // become commands of their own type.
  EXPECT_TRUE(c[4].get<EditorCommand::CanvasEdit>()->is<E::SetPitches>());
  EXPECT_TRUE(c[5].get<EditorCommand::CanvasEdit>()->is<E::DeleteNotes>());
  EXPECT_TRUE(c[6].get<EditorCommand::CanvasEdit>()->is<E::MoveWarpMarker>());
  // An empty selection clears the current note too; otherwise a note no longer selected would stay
  // current.
  route_canvas_events({{E::SelectNotes{}}}, v, c);
  EXPECT_TRUE(v.selection.empty());
  EXPECT_FALSE(v.current_note);

  c.clear();
  const pk::LaneEvent lanes[] = {
      {pk::LaneEvent::SelectKind{pk::PropertyKind::Drift}},
      {pk::LaneEvent::SetProperty{{{3, -2.0f}, {7, -2.0f}}, true, pk::PropertyKind::Gain}},
  };
  // SelectKind only switches the view's lane. SetProperty folds its pairs (3, -2) and (7, -2) into
  // one LaneEdit with the ids 3 and 7 and a single value.
  route_lane_events(lanes, v, c);
  EXPECT_EQ(v.lane, ExpressionLane::Drift);
  ASSERT_EQ(c.size(), 1u);
  const auto* edit = c[0].get<command::LaneEdit>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(*edit, (command::LaneEdit{{3, 7}, pk::PropertyKind::Gain, -2.0f, true}));
}

// One long note under the middle of the canvas and of the lanes: dragging either edits
// it while idle and does nothing while the engine analyses.
TEST(Stage, CanvasAndLaneGesturesEditOnlyWhileIdle) {
  for (const std::uint8_t busy : {kBusyIdle, std::uint8_t{2}}) {
    SCOPED_TRACE(int{busy});
    EditorSnapshot s = testing::take_snapshot(1, 8.0);
    // The note covers 0.5 to 7.5 s of 8 s, so that x = 450, the middle of the 900-point stage,
    // falls on it. The end frame matches: 7 * 48000 + 24000 = 360000, which is 7.5 s at 48 kHz.
    s.analysis.notes[0].start = 0.5;
    s.analysis.notes[0].end = 7.5;
    s.analysis.notes[0].end_frame = 7 * 48000 + 24000;
    s.busy = busy;
    StageRun run({900, 640}, s);
    run.view.waveform_shown = false;
    run.frames(3);
    const ui::AccessNode* gain_node = run.f.node("Gain");
    ASSERT_NE(gain_node, nullptr);
    // Copied: the node belongs to this frame's tree, which the next frame replaces.
    const ui::Rect gain = gain_node->bounds;
    // The lane: a drag in the middle of its plot.
    const ui::Vec2 lane{450.0f, gain.center().y + 30.0f};
    // Press, move and release are each followed by a frame, so the stage sees a drag in steps. y
    // grows downwards, so the move by -25 goes up.
    run.f.h.move_to(lane);
    run.f.h.press();
    run.frames(1);
    run.f.h.move_to({lane.x, lane.y - 25.0f});
    run.frames(1);
    run.f.h.release();
    run.frames(2);
    // Marks where the canvas drag's commands will begin, as the list keeps the lane's.
    const std::size_t lane_commands = run.commands.size();
    EXPECT_EQ(lane_commands > 0, busy == kBusyIdle);
    // The canvas: the note's blob, found by its warm colour down the middle column.
    const auto px = run.f.pixels();
    float canvas_y = -1.0f;
    // The scan goes down from y = 60 and ends above the Gain button, so it stays out of the lanes;
    // the first match stops it.
    for (std::uint32_t y = 60; y < static_cast<std::uint32_t>(gain.min.y) && canvas_y < 0; ++y) {
      const auto p = px.at(450, y);
      // The 4 added points put the pointer inside the blob instead of on its upper edge.
      if (p[0] > 180 && p[2] < 140) canvas_y = static_cast<float>(y) + 4.0f;
    }
    ASSERT_GT(canvas_y, 0.0f);
    run.f.h.move_to({450.0f, canvas_y});
    run.f.h.press();
    run.frames(1);
    run.f.h.move_to({450.0f, canvas_y - 44.0f});
    run.frames(1);
    run.f.h.release();
    run.frames(2);
    bool pitch_edit = false;
    for (std::size_t i = lane_commands; i < run.commands.size(); ++i)
      if (const auto* e = run.commands[i].get<EditorCommand::CanvasEdit>())
        pitch_edit |= e->is<pk::CanvasEvent::SetPitches>();
    EXPECT_EQ(pitch_edit, busy == kBusyIdle);
    // While busy the list must be empty altogether, not merely free of pitch edits.
    if (busy != kBusyIdle) {
      EXPECT_TRUE(run.commands.empty());
    }
  }
}

}  // namespace
}  // namespace ludmark::editor
