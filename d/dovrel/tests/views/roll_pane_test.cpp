// The piano-roll pane: roll events into editor commands, the note model, and the
// roll's configuration from the editor's state.

#include "views/workspace/roll_pane.h"

#include <gtest/gtest.h>

#include "ui/harness.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using ostrel::studio::RollEvent;
using Tag = WorkspaceAction::Tag;

// Two notes at 120 BPM, 960 PPQ: 0.5 s per 960 ticks.
Project two_notes() {
  // The first note runs from 0.5 s to 1 s and the second from 1 s to 1.5 s. Once pushed they carry
  // the ids 1 and 2, which the events below name.
  Project p("roll");
  Note a;
  a.start = 960;
  a.end = 1920;
  a.pitch = 60;
  a.velocity = 100;
  a.confidence = 0.8f;
  p.push_note(a);
  // The copy keeps velocity 100 and confidence 0.8, so the notes differ in time, pitch and hand.
  Note b = a;
  b.start = 1920;
  b.end = 2880;
  b.pitch = 64;
  b.hand = Hand::Left;
  p.push_note(b);
  p.normalize();
  return p;
}

// Turns events into commands on a fresh list. The selection is empty unless a test passes one, and
// that decides whether a velocity change edits one note or the whole selection.
ActionList run(const Project& p, std::vector<RollEvent> events,
               const ostrel::studio::NoteIdSet& selection = {}) {
  ActionList out;
  roll_event_commands(p, selection, events, out);
  return out;
}

TEST(RollPane, NoteEditsKeepLengthsAndPianoRange) {
  const Project p = two_notes();
  struct Case {
    const char* name;
    RollEvent event;
    std::uint64_t start, end;
    std::uint8_t pitch, velocity;
  };
  // Seconds turn into ticks at 1920 per second. Moving note 1 to 1.0 s gives start 1920, and its
  // length of 960 puts the end at 2880. A dragged edge stops one tick short of the other: a start
  // at 5 s is tick 9600, past the end at 1920, and becomes 1919. Pitch stops at 108, and velocity
  // stays within 1 to 127, so 100 - 200 gives 1, not 0.
  const Case cases[] = {
      {"move keeps the length", RollEvent::move_note(1, 1.0, 67), 1920, 2880, 67, 100},
      {"move clamps high", RollEvent::move_note(1, 0.5, 120), 960, 1920, 108, 100},
      {"start past the end", RollEvent::set_note_start(1, 5.0), 1919, 1920, 60, 100},
      {"end before the start", RollEvent::set_note_end(1, 0.0), 960, 961, 60, 100},
      {"velocity down", RollEvent::change_velocity(1, -200), 960, 1920, 60, 1},
      {"velocity up", RollEvent::change_velocity(1, 200), 960, 1920, 60, 127},
  };
  for (const Case& c : cases) {
    const ActionList out = run(p, {c.event});
    // Later checks index the first command, so the test stops here when the count is wrong.
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].tag, Tag::UpdateNote) << c.name;
    const Note& n = out[0].note;
    EXPECT_EQ(n.id, 1u) << c.name;
    EXPECT_EQ(n.start, c.start) << c.name;
    EXPECT_EQ(n.end, c.end) << c.name;
    EXPECT_EQ(n.pitch, c.pitch) << c.name;
    EXPECT_EQ(n.velocity, c.velocity) << c.name;
    EXPECT_EQ(n.confidence, 0.8f) << c.name;  // kept as stored
  }
}

TEST(RollPane, DrawnNotesStayOnThePiano) {
  const Project p = two_notes();
  // Pitches 15 and 120 lie outside the piano's 21 to 108 and are moved to the nearest end. The
  // notes are still added, with times converted as for an edit.
  const ActionList out =
      run(p, {RollEvent::add_note(0.5, 1.0, 15), RollEvent::add_note(1.0, 1.5, 120)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].tag, Tag::AddNote);
  EXPECT_EQ(out[0].note.pitch, 21);
  EXPECT_EQ(out[0].note.start, 960u);
  EXPECT_EQ(out[0].note.end, 1920u);
  EXPECT_EQ(out[1].note.pitch, 108);
}

TEST(RollPane, SelectionEventsBecomeSelectionCommands) {
  const Project p = two_notes();
  // Both notes are selected. The ids are written in descending order here, but the command lists
  // them ascending.
  const ostrel::studio::NoteIdSet selected = {2, 1};
  const ActionList out =
      run(p,
          {RollEvent::change_velocity(2, -5), RollEvent::move_selection(0.25, -3),
           RollEvent::resize_selection(0.1, true), RollEvent::resize_selection(-0.1, false),
           RollEvent::delete_selection(), RollEvent::select_many({2}, false),
           RollEvent::clear_selection(), RollEvent::audition_pitch(40),
           RollEvent::audition_note(41, 70), RollEvent::seek(2.5), RollEvent::toggle_select(1),
           RollEvent::delete_note(2), RollEvent::of(RollEvent::Kind::Copy)},
          selected);
  // Thirteen events give twelve commands, because Copy at the end pushes nothing. The others keep
  // their order, so each index below matches the event's place in the list.
  ASSERT_EQ(out.size(), 12u);
  const std::vector<std::uint64_t> ids = {1, 2};
  EXPECT_EQ(out[0].tag, Tag::EditSelection);
  EXPECT_EQ(out[0].ids, ids);
  // The event names note 2 alone, but note 2 is part of the selection, so the command changes the
  // velocity of both notes by -5.
  EXPECT_EQ(out[0].edit, (SelectionEdit{SelectionEdit::Kind::Velocity, 0, 0, -5}));
  EXPECT_EQ(out[1].edit, (SelectionEdit{SelectionEdit::Kind::Move, -3, 0.25, 0}));
  // The flag of resize_selection picks the edge: true moves the ends, false the starts.
  EXPECT_EQ(out[2].edit.kind, SelectionEdit::Kind::MoveEnds);
  EXPECT_EQ(out[3].edit.kind, SelectionEdit::Kind::MoveStarts);
  EXPECT_EQ(out[4].edit.kind, SelectionEdit::Kind::Delete);
  EXPECT_EQ(out[5].tag, Tag::SetSelection);
  EXPECT_FALSE(out[5].additive);
  EXPECT_EQ(out[6].tag, Tag::SelectNote);
  EXPECT_EQ(out[6].id, std::nullopt);
  EXPECT_EQ(out[7].tag, Tag::AuditionNote);
  // Auditioning a bare pitch has no note to take a velocity from and uses 90. The event after it
  // brings its own 70.
  EXPECT_EQ(out[7].velocity, 90);
  EXPECT_EQ(out[8].velocity, 70);
  EXPECT_EQ(out[9].seconds, 2.5);
  EXPECT_EQ(out[10].tag, Tag::ToggleNoteSelection);
  EXPECT_EQ(out[11].tag, Tag::DeleteNote);
}

TEST(RollPane, EventsNamingADeletedNoteAreSkipped) {
  const Project p = two_notes();
  // The project holds ids 1 and 2, so 9 matches no note. Such events must vanish without an error
  // or an empty command.
  EXPECT_TRUE(run(p, {RollEvent::move_note(9, 1.0, 60), RollEvent::set_note_start(9, 0),
                      RollEvent::set_note_end(9, 1), RollEvent::change_velocity(9, 3)})
                  .empty());
}

TEST(RollPane, NoteModelFollowsTheProjectInSeconds) {
  const Project p = two_notes();
  const ostrel::studio::RollNotes notes = piano_roll_from_project(p);
  ASSERT_EQ(notes.size(), 2u);
  // Tick 960 at 1920 ticks per second is 0.5 s, and tick 2880 is 1.5 s. note_at takes a position
  // in the list while get takes a note id.
  EXPECT_DOUBLE_EQ(notes.note_at(0).start, 0.5);
  EXPECT_DOUBLE_EQ(notes.note_at(1).end, 1.5);
  EXPECT_EQ(notes.get(2)->pitch, 64);
  EXPECT_TRUE(piano_roll_from_project(Project("empty")).empty());
}

TEST(RollPane, RollIsReadOnlyDuringAJobAndDropsItsToolbarWhenSmall) {
  testing::Workspace w(two_notes());
  // The test fills the model in the state itself from the project.
  w.state.piano_roll_model = piano_roll_from_project(w.frame.project());
  struct Case {
    bool job;
    ui::Vec2 size;
    bool editable, toolbar;
  };
  // The toolbar needs a width of at least 600 and a height of at least 194. The first case sits on
  // both limits, and the last two miss one of them by a point. A running job turns editing off but
  // leaves the toolbar.
  const Case cases[] = {{false, {600, 194}, true, true},
                        {true, {800, 400}, false, true},
                        {false, {599, 400}, true, false},
                        {false, {800, 193}, true, false}};
  for (const Case& c : cases) {
    w.frame.job = c.job ? std::optional(JobStatus{0.5, 2, true}) : std::nullopt;
    const ostrel::studio::PianoRoll roll = configure_roll(w.frame, w.state, c.size);
    EXPECT_EQ(roll.editable, c.editable) << c.size.x << "x" << c.size.y;
    EXPECT_EQ(roll.show_toolbar, c.toolbar) << c.size.x << "x" << c.size.y;
    EXPECT_EQ(roll.id_salt, ui::Id::from("dvk-roll"));
    EXPECT_FLOAT_EQ(roll.min_height, 100);
    EXPECT_EQ(*roll.tempo, 120);
  }
  // Shown in a frame, the pane pushes nothing by itself.
  ui::Harness h({800, 400});
  // The last case above left no job set, so the pane is drawn editable and still must not push a
  // command when there is no input.
  ActionList commands;
  h.step([&](ui::Ui& ui) { show_roll_pane(ui, w.frame, w.state, commands); });
  EXPECT_TRUE(commands.empty());
}

TEST(RollPane, FollowsThePlayheadOnlyWhilePlayingWithFollowOnAndNoGesture) {
  struct Case {
    bool playing, follow, drawing, scrolled;
  };
  const Case cases[] = {{true, true, false, true},
                        {false, true, false, false},
                        {true, false, false, false},
                        {true, true, true, false}};
  for (const Case& c : cases) {
    // Scroll is part of the state, so each case needs its own workspace; a scroll left by the
    // first case would make the others look as if they followed.
    testing::Workspace w(two_notes());
    w.state.piano_roll_model = piano_roll_from_project(w.frame.project());
    w.state.piano_roll.zoom = 8;  // 2 s of the 16 s project in view
    w.state.piano_roll.drawing = c.drawing;
    w.state.score_follow = c.follow;
    w.frame.mix.playing = c.playing;
    // At 12 s the playhead is far outside the 2 s first in view, so following it has to move the
    // scroll past 0.5. Where playback, follow or the lack of a gesture is missing, the scroll
    // stays below that.
    w.frame.playhead_seconds = 12;
    ui::Harness h({800, 400});
    ActionList commands;
    h.step([&](ui::Ui& ui) { show_roll_pane(ui, w.frame, w.state, commands); });
    EXPECT_EQ(w.state.piano_roll.scroll > 0.5f, c.scrolled)
        << c.playing << c.follow << c.drawing << " scroll " << w.state.piano_roll.scroll;
  }
}

}  // namespace
}  // namespace dovrel
