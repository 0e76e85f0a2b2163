// The editor's commands against a snapshot: what each note edit hands the engine, the
// undo history's depth and order, new ids that never repeat one the session holds,
// and the inputs that must change nothing at all.

#include "state/editor/edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/note_fixture.h"
#include "state/recording_bridge.h"

namespace grumbolt {
namespace {

using testing::note_at;
using testing::RecordingBridge;

// Runs single commands straight through apply_command, with no frame or window. Commands report
// their result through the bridge, the session and the state; the snapshot stays as the test set
// it. Edits in a row therefore all start from the same notes instead of building on each other,
// unless a test changes the snapshot itself.
struct Edits : ::testing::Test {
  RecordingBridge bridge;
  EditSession session;
  // The state wants a shared pointer, but the bridge is a member of the fixture, so the deleter
  // does nothing; a normal one would delete a member. The bridge is declared before the state and
  // so outlives it.
  EditorState state{std::shared_ptr<EditorBridge>(&bridge, [](EditorBridge*) {}),
                    editor_preferences(std::nullopt)};
  EditorSnapshot snap;

  void SetUp() override {
    snap.notes = {note_at("note-1", 0, 1000, 3, 5), note_at("b", 2000, 2500, 1, 2)};
    snap.note_count = snap.notes.size();
    // The timeline's end, which limits how far notes can be moved or pasted. Note "b" ends at
    // 2500, well before it.
    snap.content_end_ms = 4000;
  }
  void apply(const EditorCommand& c) { apply_command(c, snap, session, state, bridge); }
  // Looks in `last`, not in the bridge, so a test has to refresh `last` after the command. The
  // reference points into that vector and is void once it is assigned again.
  const EditorNote& sent(const std::string& id) {
    // Gives the caller something valid to read when the id is missing: the test is marked as
    // failed but runs on without a dangling reference.
    static const EditorNote none;
    for (const EditorNote& n : last)
      if (n.id == id) return n;
    ADD_FAILURE() << id << " not sent";
    return none;
  }
  std::vector<EditorNote> last;
};

TEST_F(Edits, ChordDisplayTakesTheNamedWaysAndNoOther) {
  EXPECT_EQ(session.chord_display, ChordDisplay::Absolute);
  apply(edit::SetChordDisplay{ChordDisplay::Degree});
  EXPECT_EQ(session.chord_display, ChordDisplay::Degree);
  // A value past the named ways (a command built from a stray byte) changes nothing.
  apply(edit::SetChordDisplay{static_cast<ChordDisplay>(2)});
  EXPECT_EQ(session.chord_display, ChordDisplay::Degree);
  apply(edit::SetChordDisplay{ChordDisplay::Absolute});
  EXPECT_EQ(session.chord_display, ChordDisplay::Absolute);
}

TEST_F(Edits, SelectedNoteEditsGiveTheRuledNote) {
  // The limits in numbers: the move by 10000 keeps the note's 1000 ms and ends at 4000, so it
  // starts at 3000. String 3 sounds 28 when open, so fret 24 gives 52. One string up at fret 5 is
  // five semitones higher, 38.
  struct Case {
    const char* name;
    EditorCommand command;
    std::uint64_t start, end;
    std::size_t string;
    std::uint8_t fret;
    std::int32_t pitch;
  };
  // note-1: 0..1000 on string 3 (E), fret 5, pitch 33.
  const Case cases[] = {
      {"a duration of 0 lasts 25 ms", edit::SetDuration{0}, 0, 25, 3, 5, 33},
      {"a move past the content end stops at it", edit::MoveNotesByPitch{0, 10000}, 3000, 4000, 3,
       5, 33},
      {"a fret past 24 is 24", edit::SetFret{30}, 0, 1000, 3, 24, 52},
      {"a string past the last is the last", edit::SetString{9}, 0, 1000, 3, 5, 33},
      {"up a string at the same fret", edit::MoveNotesByString{-1, 0}, 0, 1000, 2, 5, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.commands.clear();
    // A new session per case also empties the history, which is why the depth below is 1 each
    // time.
    session = {};
    session.selection = {"note-1"};
    apply(c.command);
    last = bridge.last_notes();
    const EditorNote& n = sent("note-1");
    EXPECT_EQ(n.startMs, c.start);
    EXPECT_EQ(n.endMs, c.end);
    EXPECT_EQ(n.string, c.string);
    EXPECT_EQ(n.fret, c.fret);
    EXPECT_EQ(n.pitch, c.pitch);
    EXPECT_EQ(sent("b").startMs, 2000u) << "unselected notes stay";
    EXPECT_EQ(session.history.undo_depth(), 1u);
  }
}

TEST_F(Edits, VelocitiesStayPlayable) {
  struct Case {
    EditorCommand command;
    std::uint8_t velocity;
  };
  // Velocities are held within 1 to 127, whether the command goes to the selection or names its
  // note: 0 becomes 1, 200 and 255 become 127, and 64 passes unchanged.
  const Case cases[] = {{edit::SetVelocity{0}, 1},
                        {edit::SetVelocity{200}, 127},
                        {edit::SetVelocity{64}, 64},
                        {edit::SetNoteVelocity{0, "note-1"}, 1},
                        {edit::SetNoteVelocity{255, "note-1"}, 127}};
  for (const Case& c : cases) {
    session = {};
    session.selection = {"note-1"};
    apply(c.command);
    last = bridge.last_notes();
    EXPECT_EQ(sent("note-1").velocity, c.velocity);
  }
}

TEST_F(Edits, ANewEditAfterAnUndoEmptiesRedo) {
  session.selection = {"note-1"};
  apply(edit::Transpose{2});
  apply(edit::Undo{});
  EXPECT_TRUE(session.history.can_redo());
  apply(edit::Transpose{1});
  EXPECT_FALSE(session.history.can_redo());
  // The bridge still holds what the earlier edits sent, so the redo is judged by whether the count
  // grows.
  const std::size_t sent_before = bridge.commands.size();
  apply(edit::Redo{});
  EXPECT_EQ(bridge.commands.size(), sent_before);
}

TEST_F(Edits, CopyKeepsTheSelectionAndCutDeletesItInOneStep) {
  session.selection = {"note-1", "b"};
  apply(edit::CopyNotes{});
  EXPECT_TRUE(bridge.commands.empty()) << "a copy changes no note";
  EXPECT_EQ(session.history.undo_depth(), 0u);
  ASSERT_EQ(session.clipboard.size(), 2u);
  // The clipboard follows the order of the notes in time: "note-1" starts at 0, "b" at 2000.
  EXPECT_EQ(session.clipboard[0].id, "note-1");

  // Narrowed to one note, so the cut shows that the clipboard is replaced, not added to: two
  // entries before, one after.
  session.selection = {"b"};
  apply(edit::CutNotes{});
  last = bridge.last_notes();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].id, "note-1");
  EXPECT_EQ(session.history.undo_depth(), 1u);
  EXPECT_EQ(session.history.undo_label(), "Cut notes");
  EXPECT_TRUE(session.selection.empty());
  ASSERT_EQ(session.clipboard.size(), 1u);
  EXPECT_EQ(session.clipboard[0].id, "b");

  // Nothing selected: the clipboard stays as it was and nothing is deleted.
  bridge.commands.clear();
  // The cut above emptied the selection. Clearing the clipboard here would lose "b", which can
  // still be pasted.
  apply(edit::CutNotes{});
  apply(edit::CopyNotes{});
  EXPECT_TRUE(bridge.commands.empty());
  EXPECT_EQ(session.clipboard.size(), 1u);
}

TEST_F(Edits, PasteInsertsNewCopiesAtThePlayheadInOneStep) {
  struct Pasted {
    std::uint64_t start, end;
    std::size_t string;
    std::uint8_t fret;
    std::int32_t pitch;
  };
  struct Case {
    const char* name;
    std::uint64_t playhead;
    Tuning tuning;
    // The copied group moves as a whole. From playhead 3500 its 2500 ms would end at 6000, so it
    // is moved back to start at 1500 and end at 4000. In drop D string 3 sounds 26 when open, so
    // fret 5 there would give 31; the note goes to open string 2 instead, which sounds 33.
    std::vector<Pasted> pasted;  // in note order
  };
  // The clipboard: note-1 0..1000 on E fret 5 (33), b 2000..2500 on D fret 2 (40); the
  // timeline ends at 4000.
  const Case cases[] = {
      {"at the playhead, timing kept",
       1200,
       Tuning(Tuning::Standard4),
       {{1200, 2200, 3, 5, 33}, {3200, 3700, 1, 2, 40}}},
      {"moved back to end by the timeline's end",
       3500,
       Tuning(Tuning::Standard4),
       {{1500, 2500, 3, 5, 33}, {3500, 4000, 1, 2, 40}}},
      {"fingered anew where the string no longer sounds the pitch",
       0,
       Tuning(Tuning::DropD4),
       {{0, 1000, 2, 0, 33}, {2000, 2500, 1, 2, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = {};
    bridge.commands.clear();
    // Filled directly, without a copy command, so that the paste is the one thing the history and
    // the bridge record.
    session.clipboard = snap.notes;
    // A copy for this case alone: playhead and tuning change here while the fixture's snapshot
    // stays the same for the next case. For that reason apply() is bypassed below.
    EditorSnapshot at = snap;
    at.playhead_ms = c.playhead;
    at.tuning = c.tuning;
    apply_command(edit::PasteNotes{}, at, session, state, bridge);
    last = bridge.last_notes();
    ASSERT_EQ(last.size(), 4u) << "the originals stay";
    // The new ids are not known beforehand, so the pasted notes are found through the selection,
    // in the order of the sent list, which is the order the expected notes are written in.
    std::vector<EditorNote> pasted;
    for (const EditorNote& n : last)
      if (session.selection.contains(n.id)) pasted.push_back(n);
    ASSERT_EQ(pasted.size(), c.pasted.size()) << "the pasted notes are the selection";
    for (std::size_t i = 0; i < pasted.size(); ++i) {
      EXPECT_NE(pasted[i].id, "note-1");
      EXPECT_NE(pasted[i].id, "b");
      EXPECT_EQ(pasted[i].startMs, c.pasted[i].start) << i;
      EXPECT_EQ(pasted[i].endMs, c.pasted[i].end) << i;
      EXPECT_EQ(pasted[i].string, c.pasted[i].string) << i;
      EXPECT_EQ(pasted[i].fret, c.pasted[i].fret) << i;
      EXPECT_EQ(pasted[i].pitch, c.pasted[i].pitch) << i;
    }
    EXPECT_NE(pasted[0].id, pasted[1].id);
    EXPECT_EQ(session.history.undo_depth(), 1u);
    EXPECT_EQ(session.history.undo_label(), "Paste notes");
  }
  session = {};
  bridge.commands.clear();
  apply(edit::PasteNotes{});
  EXPECT_TRUE(bridge.commands.empty()) << "an empty clipboard pastes nothing";
}

TEST_F(Edits, AFretOnAStringBeyondTheTuningLandsOnItsLastString) {
  // String 4 does not exist in a four-string tuning, where the last index is 3. The note is
  // brought to string 3 and the fret from 30 to 24, and the pitch is that of the corrected place:
  // 28 + 24 = 52.
  snap.notes = {note_at("x", 0, 500, 4, 0)};
  session.selection = {"x"};
  apply(edit::SetFret{30});
  last = bridge.last_notes();
  EXPECT_EQ(sent("x").string, 3u);
  EXPECT_EQ(sent("x").fret, 24);
  EXPECT_EQ(sent("x").pitch, 52);
}

TEST_F(Edits, TheHistoryKeeps128StepsAndUndoRestoresInOrder) {
  session.selection = {"note-1"};
  // One edit more than the history holds, so the depth has to stop at 128 instead of growing to
  // 129.
  for (int i = 0; i < 129; ++i) apply(edit::SetVelocity{static_cast<std::uint8_t>(i)});
  EXPECT_EQ(session.history.undo_depth(), 128u);
  int undos = 0;
  // 200 is just an upper bound to end the loop; it normally leaves at the first undo that sends
  // nothing, which means the history is used up.
  for (int i = 0; i < 200; ++i) {
    const std::size_t before = bridge.commands.size();
    apply(edit::Undo{});
    if (bridge.commands.size() == before) break;
    ++undos;
    // SetTuning first, then the notes.
    EXPECT_TRUE(std::holds_alternative<command::SetTuning>(bridge.commands[before]));
    EXPECT_TRUE(std::holds_alternative<command::ReplaceNotes>(bridge.commands[before + 1]));
  }
  EXPECT_EQ(undos, 128);
}

TEST_F(Edits, DuplicatesMoveOneBeatAndTakeIdsTheSessionDoesNotHold) {
  snap.tempo = 30.0f;  // slower than 40 BPM counts as 40: 1500 ms
  // Takes the next number after "note-1", so an id made by counting from the session's own start
  // would clash with a note already there.
  snap.notes.push_back(note_at("note-2", 3000, 3100, 0, 0));
  session.selection = {"note-1"};
  apply(edit::DuplicateNotes{});
  last = bridge.last_notes();
  ASSERT_EQ(last.size(), 4u);
  // "note-1" and "note-2" are held by notes of an earlier editor: the copy is note-3.
  EXPECT_EQ(session.selection, (EditorSelection{"note-3"}));
  // At the real 30 BPM a beat would be 2000 ms. Counted as 40 BPM it is 60000 / 40 = 1500, so the
  // copy of 0..1000 lies at 1500..2500.
  EXPECT_EQ(sent("note-3").startMs, 1500u);
  EXPECT_EQ(sent("note-3").endMs, 2500u);
}

TEST_F(Edits, AnAddedNoteIsSelectedAndSounds) {
  // A duration of 0 is raised to the shortest note, 25 ms, so the note ends at 125. String 0
  // sounds 43 when open, and fret 3 makes it 46.
  apply(edit::AddNote{.fret = 3, .string = 0, .start_ms = 100, .duration_ms = 0});
  last = bridge.last_notes();
  ASSERT_EQ(session.selection.size(), 1u);
  const EditorNote& added = sent(*session.selection.begin());
  EXPECT_EQ(added.pitch, 46);
  EXPECT_EQ(added.endMs, 125u);
  EXPECT_EQ(added.velocity, 104);
  EXPECT_NE(added.id, "note-1");
  // The audition is the last command sent, after the note list, and plays the new note's own pitch
  // and velocity.
  const auto* audition = std::get_if<command::AuditionNote>(&bridge.commands.back());
  ASSERT_NE(audition, nullptr);
  EXPECT_EQ(audition->pitch, 46);
  EXPECT_EQ(audition->velocity, 104);
}

TEST_F(Edits, DeleteRemovesTheSelectionAndEmptiesIt) {
  session.selection = {"b"};
  apply(edit::DeleteNotes{});
  last = bridge.last_notes();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].id, "note-1");
  EXPECT_TRUE(session.selection.empty());
}

// Every case must leave both the bridge and the history untouched. A step recorded for an edit
// without effect would later make an undo that seems to do nothing.
TEST_F(Edits, InputsThatChangeNothingLeaveNoHistoryAndSendNothing) {
  struct Case {
    const char* name;
    EditorSelection selection;
    EditorCommand command;
  };
  const Case cases[] = {
      {"empty selection", {}, edit::SetFret{2}},
      {"selection of missing ids", {"gone"}, edit::Transpose{2}},
      {"missing id", {}, edit::ResizeNote{"gone", 9000}},
      {"unchanged tuning", {}, edit::SetTuning{0}},
      {"unknown tuning", {}, edit::SetTuning{7}},
      {"unknown technique", {"note-1"}, edit::SetTechnique{40}},
      {"delete without selection", {}, edit::DeleteNotes{}},
      {"duplicate without selection", {}, edit::DuplicateNotes{}},
      {"undo with empty history", {}, edit::Undo{}},
      {"retranscribe without a linked file", {}, edit::RetranscribeTrack{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = {};
    // Ids are taken as given, even ones no note has: "gone" makes a selection that is not empty
    // but still matches nothing.
    session.selection = c.selection;
    bridge.commands.clear();
    apply(c.command);
    EXPECT_TRUE(bridge.commands.empty());
    EXPECT_EQ(session.history.undo_depth(), 0u);
  }
}

TEST_F(Edits, ATuningChangeRefingersEveryNoteAndIsOneStep) {
  apply(edit::SetTuning{1});  // drop D: the E string is D
  // The tuning goes out first and the notes fingered for it second, both under one undo step.
  ASSERT_EQ(bridge.commands.size(), 2u);
  EXPECT_EQ(std::get<command::SetTuning>(bridge.commands[0]).tuning, 1);
  last = bridge.last_notes();
  EXPECT_EQ(sent("note-1").pitch, 33) << "the pitch is kept";
  // The lowest string drops from 28 to 26, so the same pitch of 33 moves from fret 5 to fret 7.
  EXPECT_EQ(sent("note-1").fret, 7);
  EXPECT_EQ(session.history.undo_label(), "Change tuning");
}

TEST_F(Edits, TransportAndCaptureCommands) {
  apply(edit::Stop{});
  EXPECT_TRUE(std::holds_alternative<command::StopPreview>(bridge.commands[0]));
  // Stop also returns to the start, so the next play begins at 0.
  EXPECT_EQ(std::get<command::SeekPreview>(bridge.commands[1]).ms, 0u);
  snap.host_playing = true;
  apply(edit::TogglePlay{});
  // Still the two commands of the stop above: the list was not cleared, so an unchanged size means
  // that the toggle sent nothing.
  EXPECT_EQ(bridge.commands.size(), 2u) << "the host's transport plays";
  bridge.log.clear();
  apply(edit::StopCapture{});
  // The log keeps calls and commands in one sequence, so this also fixes the order: value 1 is set
  // to 0 between its begin and end, and the engine command follows.
  EXPECT_EQ(bridge.log,
            (std::vector<std::string>{
                "begin 1", "perform 1 0.000000", "end 1",
                "command " + std::to_string(EngineCommand(command::StopCapture{}).index())}));
}

TEST_F(Edits, ScrollingByHandWhilePlayingStopsFollowing) {
  snap.preview_playing = true;
  apply(edit::SetScroll{0});
  EXPECT_TRUE(state.follow_playhead()) << "the same scroll is no scroll";
  apply(edit::SetScroll{500});
  // While playing, following would move the view back to the playhead in a later frame, so a real
  // scroll by hand has to switch it off.
  EXPECT_FALSE(state.follow_playhead());
  EXPECT_EQ(state.scroll_ms(), 500u);
}

}  // namespace
}  // namespace grumbolt
