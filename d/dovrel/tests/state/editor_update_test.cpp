// The editor's per-frame update over a fake processor: what it keeps between frames,
// what each workspace action sends, and how it follows the host's appearance and
// language. A scripted workspace hands back the actions a test asks for.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "fake_bridge.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "state/editor_state.h"
#include "ui/harness.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;
using testing::FakeBridge;
using Kind = vst3::abi::HostEdit::Kind;

// Variant indexes of the processor's commands.
constexpr std::size_t kStartCapture = 1, kFinishCapture = 2, kCancelJob = 4, kRetranscribe = 5,
                      kTogglePlayback = 14, kStopPlayback = 15, kSeek = 16, kReplaceProject = 17,
                      kAuditionNote = 19, kDismissNotice = 20;

// Fields other than the tag keep their defaults, so a test sets only what its action needs.
WorkspaceAction action(Tag tag) {
  WorkspaceAction a;
  a.tag = tag;
  return a;
}
// The note lasts 480 ticks, half a beat at the 960 ticks per beat that the seek test shows.
// Velocity and id are left at their defaults.
WorkspaceAction add_note(std::uint8_t pitch, std::uint64_t start) {
  WorkspaceAction a = action(Tag::AddNote);
  a.note.pitch = pitch;
  a.note.start = start;
  a.note.end = start + 480;
  return a;
}

// Lays the pitches end to end, 480 ticks each: {60, 64} gives notes at 0 to 480 and 480 to 960.
// The tests count on ids running from 1 in list order, so in {60, 64, 67} id 2 is pitch 64.
Project with_notes(std::string title, std::initializer_list<std::uint8_t> pitches) {
  Project p(std::move(title));
  std::uint64_t start = 0;
  for (const std::uint8_t pitch : pitches) {
    p.push_note({.start = start, .end = start + 480, .pitch = pitch, .velocity = 80});
    start += 480;
  }
  p.normalize();
  return p;
}

// Holds one editor, the fake processor behind it and the UI harness that runs its frames. Tests
// change the bridge or the state between frames, then look at the state, at the recorded events
// and at the last frame input.
class Editor : public ::testing::Test {
 protected:
  // May be called again within a test. It then replaces the bridge and the editor, so the event
  // record starts empty, but the harness and whatever is stored in its context live on.
  void open(Project start = Project("Dovrel Session")) {
    bridge_ = std::make_shared<FakeBridge>(std::move(start));
    state_ = EditorState::create(bridge_);
  }
  // One frame that pushes `actions`.
  const WorkspaceFrameInput& frame(ActionList actions = {}) {
    // The exchange hands the actions over on the first call and leaves an empty list behind, so
    // they cannot be applied twice should the callback run again.
    h_.step([&](ui::Ui& ui) {
      state_->update(ui, [&](ui::Ui&, const WorkspaceFrameInput& f, EditorState&) {
        // Copied before the actions are returned to update(), so seen_ shows the frame as it was
        // before its own actions took effect. A test that wants to see their result in the frame
        // input runs one more frame.
        seen_ = f;
        seen_.session = nullptr;  // the session may be replaced after the frame
        return std::exchange(actions, {});
      });
    });
    return seen_;
  }
  // The editor's own copy. bridge_->project is the processor's, and the tests compare the two to
  // see whether an edit was sent.
  const Project& project() const { return state_->session->project(); }
  std::vector<std::size_t> commands() const { return bridge_->command_kinds(); }

  ui::Harness h_{{900, 600}};
  std::shared_ptr<FakeBridge> bridge_;
  std::unique_ptr<EditorState> state_;
  // frame() returns a reference to this object, so the next frame overwrites what an earlier call
  // returned.
  WorkspaceFrameInput seen_;
};

// Adding the note posts a ReplaceProject, which moves the fake's generation from 1 to 2 and
// returns 2. The editor has to remember that number: if it still asked for changes since 1, the
// next snapshot would bring the project back and the session would be rebuilt without its undo
// steps.
TEST_F(Editor, AnUnchangedRevisionKeepsSessionHistoryAndSelection) {
  open(with_notes("Take", {60, 64}));
  frame({add_note(67, 1920)});
  const std::uint64_t added = *state_->focused_note;
  // The address is compared together with the history, because a session rebuilt in the same
  // storage would keep its address and still lose its undo steps.
  const Session* session = &*state_->session;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(&*state_->session, session);
  EXPECT_TRUE(state_->session->can_undo());
  EXPECT_EQ(state_->selection, ostrel::studio::NoteIdSet{added});
  EXPECT_EQ(state_->focused_note, added);
}

// Undo and redo are edits too: each hands the whole project to the processor again, so the note
// count there goes 2, 1, 2 along with the session's.
TEST_F(Editor, AnOwnEditIsUndoneFramesLaterWhileAResultFromElsewhereEmptiesTheHistory) {
  open(with_notes("Take", {60}));
  frame({add_note(67, 960)});
  ASSERT_EQ(project().notes.size(), 2u);
  EXPECT_EQ(bridge_->project.notes.size(), 2u);  // handed to the processor
  // An idle frame lets the editor compare generations once before the undo, which is where a
  // wrongly remembered one would drop the history.
  frame();
  frame({action(Tag::Undo)});
  EXPECT_EQ(project().notes.size(), 1u);
  EXPECT_EQ(bridge_->project.notes.size(), 1u);
  frame({action(Tag::Redo)});
  EXPECT_EQ(bridge_->project.notes.size(), 2u);

  // A transcription result: the session is rebuilt on it and the selection keeps only
  // ids that are still notes.
  state_->selection = {1, 999};
  // Neither the old nor the new project has a note 999. The focus then falls to 1, the id left in
  // the selection.
  state_->focused_note = 999;
  bridge_->processor_replaces(with_notes("Result", {48, 50, 52}));
  frame();
  EXPECT_EQ(project().title, "Result");
  EXPECT_FALSE(state_->session->can_undo());
  EXPECT_EQ(state_->selection, ostrel::studio::NoteIdSet{1});
  EXPECT_EQ(state_->focused_note, 1u);
  // Sending the project for an empty undo would move the generation and replace the processor's
  // project with no change to show for it, so the event count must stand still.
  const std::size_t posted = bridge_->events.size();
  frame({action(Tag::Undo)});
  EXPECT_EQ(bridge_->events.size(), posted);  // nothing to undo, nothing sent
}

// The view resets when a project without notes gets its first ones, and not on later results: the
// step from no notes to one resets zoom to 1, the step from one to two leaves the zoom of 3 alone.
TEST_F(Editor, TheFirstNotesResetThePianoRollOnce) {
  open();
  state_->piano_roll.zoom = 4.0f;
  state_->piano_roll.row_height = 24.0f;
  state_->piano_roll.scroll = 0.5f;
  // This first frame takes a project from the bridge, but an empty one, so the reset has to wait
  // for notes and not just for a project.
  frame();
  EXPECT_EQ(state_->piano_roll.zoom, 4.0f);  // still no notes
  bridge_->processor_replaces(with_notes("Capture", {60}));
  frame();
  EXPECT_EQ(state_->piano_roll.zoom, 1.0f);
  EXPECT_EQ(state_->piano_roll.row_height, 16.0f);
  EXPECT_EQ(state_->piano_roll.scroll, 0.0f);
  state_->piano_roll.zoom = 3.0f;
  bridge_->processor_replaces(with_notes("Capture", {60, 62}));
  frame();
  EXPECT_EQ(state_->piano_roll.zoom, 3.0f);
}

// Both edits are refused without a trace: no change to the notes, no change to the selection, no
// undo step and nothing sent.
TEST_F(Editor, ARejectedEditChangesNothing) {
  open(with_notes("Take", {60}));
  state_->selection = {1};
  state_->focused_note = 1;
  WorkspaceAction out_of_range = action(Tag::UpdateNote);
  // Starting from the real note keeps its id and times valid, so the pitch alone is the reason for
  // the refusal.
  out_of_range.note = project().notes[0];
  out_of_range.note.pitch = 200;  // no MIDI pitch
  WorkspaceAction chord = action(Tag::SetChord);
  chord.text = "not a chord";
  // The closing undo checks the history as well. Had one of the refused edits left a step there,
  // undoing it would post a project and the event list would not be empty.
  frame({out_of_range, chord, action(Tag::Undo)});
  EXPECT_EQ(project().notes, with_notes("Take", {60}).notes);
  EXPECT_EQ(state_->selection, ostrel::studio::NoteIdSet{1});
  EXPECT_TRUE(bridge_->events.empty());
}

// Each row runs one action in a new editor and lists the variant indexes it must post, in order.
// An empty list means that the action is taken without sending anything.
TEST_F(Editor, EachActionSendsItsCommands) {
  struct Case {
    const char* what;
    WorkspaceAction action;
    bool host_playing = false;
    bool has_source = false;
    std::vector<std::size_t> commands;
  };
  WorkspaceAction seek_back = action(Tag::Seek);
  seek_back.seconds = -3.0;
  WorkspaceAction jump = action(Tag::JumpTo);
  jump.seconds = 1.5;
  WorkspaceAction audition = action(Tag::AuditionNote);
  audition.pitch = 70;
  audition.velocity = 33;
  WorkspaceAction loop = action(Tag::SetLoop);
  // While the host plays, play and pause send nothing, but stop still sends its two commands.
  // Transcribing needs a recorded source: the same action sends nothing without one and
  // kRetranscribe with it.
  const Case cases[] = {
      {"play", action(Tag::Play), false, false, {kTogglePlayback}},
      {"play while the host plays", action(Tag::Play), true, false, {}},
      {"pause while the host plays", action(Tag::Pause), true, false, {}},
      {"stop", action(Tag::Stop), true, false, {kStopPlayback, kSeek}},
      {"seek before the start", seek_back, false, false, {kSeek}},
      {"jump", jump, false, false, {kSeek}},
      {"audition", audition, false, false, {kAuditionNote}},
      {"cancel", action(Tag::CancelJob), false, false, {kCancelJob}},
      {"stop capture", action(Tag::StopCapture), false, false, {kFinishCapture}},
      {"transcribe without a stem", action(Tag::TranscribeFullTrack), false, false, {}},
      {"transcribe the stem", action(Tag::TranscribeFullTrack), false, true, {kRetranscribe}},
      {"dismiss", action(Tag::DismissJobError), false, false, {kDismissNotice}},
      {"a loop request", loop, false, false, {}},
      {"the standalone's save", action(Tag::SaveProject), false, false, {}},
  };
  for (const Case& c : cases) {
    open();
    // Set before the first frame, so the editor already knows the host and source state when the
    // action arrives.
    bridge_->status.host_playing = c.host_playing;
    bridge_->status.has_source = c.has_source;
    frame({c.action});
    EXPECT_EQ(commands(), c.commands) << c.what;
  }

  // Seek ticks: negative seconds are the start; 1.5 s at 120 BPM is three beats.
  open();
  frame({seek_back, jump, audition});
  // Asserted, since the lines below index the list and dereference each command. A host gesture in
  // the list would have no command to read.
  ASSERT_EQ(bridge_->events.size(), 3u);
  EXPECT_EQ(std::get<command::Seek>(*bridge_->events[0].command).ticks, 0u);
  // 120 BPM is two beats a second, so 1.5 s is 3 beats of 960 ticks, 2880.
  EXPECT_EQ(std::get<command::Seek>(*bridge_->events[1].command).ticks, 2880u);
  const auto& heard = std::get<command::AuditionNote>(*bridge_->events[2].command);
  EXPECT_EQ(heard.pitch, 70);
  EXPECT_EQ(heard.velocity, 33);

  // Stop: stop first, then tick 0.
  open();
  frame({action(Tag::Stop)});
  EXPECT_EQ(std::get<command::Seek>(*bridge_->events[1].command).ticks, 0u);
}

// The fake keeps gestures and commands in one list, which is what makes their order visible:
// begin, perform, end on parameter 1, then the command. Starting performs the value 1 and stopping
// performs 0.
TEST_F(Editor, CaptureMovesTheHostParameterBeforeTheCommand) {
  open();
  frame({action(Tag::StartCapture)});
  ASSERT_EQ(bridge_->events.size(), 4u);
  // The fake records a value of 0 for begin and end, as those calls carry none. Only the perform
  // entry holds the parameter's new value.
  const vst3::abi::HostEdit expected[] = {
      {Kind::Begin, 1, 0.0}, {Kind::Perform, 1, 1.0}, {Kind::End, 1, 0.0}};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bridge_->events[i].edit, expected[i]) << i;
  EXPECT_EQ(bridge_->events[3].command->index(), kStartCapture);

  open();
  frame({action(Tag::StopCapture)});
  ASSERT_EQ(bridge_->events.size(), 4u);
  EXPECT_EQ(bridge_->events[1].edit, (vst3::abi::HostEdit{Kind::Perform, 1, 0.0}));
}

// The steps share one editor, so each starts from the selection the one before left.
TEST_F(Editor, SelectionActions) {
  open(with_notes("Take", {60, 64, 67}));
  // Selecting does not check that the id exists. Unknown ids go when the session is rebuilt on a
  // new project, not here.
  WorkspaceAction select_unknown = action(Tag::SelectNote);
  select_unknown.id = 77;
  frame({select_unknown});
  EXPECT_EQ(state_->selection, ostrel::studio::NoteIdSet{77});
  EXPECT_EQ(state_->focused_note, 77u);
  EXPECT_TRUE(bridge_->events.empty());  // no such note: no audition

  // A plain select replaces the selection, so 77 is gone afterwards, and it plays the note it
  // finds: id 2, pitch 64.
  WorkspaceAction select = action(Tag::SelectNote);
  select.id = 2;
  frame({select});
  ASSERT_EQ(commands(), std::vector<std::size_t>{kAuditionNote});
  EXPECT_EQ(std::get<command::AuditionNote>(*bridge_->events[0].command).pitch, 64);

  // Toggling the one selected note leaves nothing selected, and the focus must go with it, or it
  // would point at a note outside the selection.
  WorkspaceAction toggle = action(Tag::ToggleNoteSelection);
  toggle.id = 2;
  frame({toggle});
  EXPECT_TRUE(state_->selection.empty());
  EXPECT_EQ(state_->focused_note, std::nullopt);

  // Added to an empty selection, the ids give {1, 3}. The focus lands on 1 although 3 comes first
  // in the list.
  WorkspaceAction many = action(Tag::SetSelection);
  many.ids = {3, 1};
  many.additive = true;
  frame({many});
  EXPECT_EQ(state_->selection, (ostrel::studio::NoteIdSet{1, 3}));
  EXPECT_EQ(state_->focused_note, 1u);
  // With no ids and additive left at its default, the action clears both the selection and the
  // focus.
  WorkspaceAction clear = action(Tag::SetSelection);
  frame({clear});
  EXPECT_TRUE(state_->selection.empty());
  EXPECT_EQ(state_->focused_note, std::nullopt);
}

TEST_F(Editor, AnAddedNoteIsSelectedAndHeard) {
  open(with_notes("Take", {60}));
  frame({add_note(72, 960)});
  ASSERT_TRUE(state_->focused_note.has_value());
  EXPECT_EQ(state_->selection, ostrel::studio::NoteIdSet{*state_->focused_note});
  // The project goes first, so the processor already holds the new note when it is asked to play
  // it.
  EXPECT_EQ(commands(), (std::vector<std::size_t>{kReplaceProject, kAuditionNote}));
  const auto& heard = std::get<command::AuditionNote>(*bridge_->events[1].command);
  EXPECT_EQ(heard.pitch, 72);
  // add_note sets no velocity, so 96 comes from a default and not from this test.
  EXPECT_EQ(heard.velocity, 96);
}

// A dead fake answers nullopt before it records or changes anything, so its generation stays at 1
// with the one-note project. The editor must go on asking for changes since 1: with any other
// number, the second frame would fetch that old project and overwrite the edit.
TEST_F(Editor, ADeadProcessorLeavesTheEditorRunning) {
  open(with_notes("Take", {60}));
  bridge_->dead = true;
  frame({add_note(72, 960), action(Tag::Play)});
  frame();
  EXPECT_TRUE(bridge_->events.empty());
  EXPECT_EQ(project().notes.size(), 2u);  // the session keeps the edit
}

TEST_F(Editor, TheFrameTellsWhatRuns) {
  open(with_notes("My Song", {60, 62}));
  EXPECT_EQ(frame().status_line, "My Song \u00b7 2 notes \u00b7 Live MIDI sync");
  EXPECT_EQ(seen_.tempo_label, "120 BPM \u00b7 VST3   ");
  // With nothing running and no change waiting, the editor asks for no further frames.
  EXPECT_FALSE(state_->needs_repaint());

  // The change counter is not moved here, so these lines also show that a frame reads the status
  // even when the revision is the same as before.
  bridge_->status.capturing = true;
  bridge_->status.captured_note_ons = 3;
  EXPECT_EQ(frame().status_line, "Capturing MIDI: 3 notes");
  EXPECT_TRUE(state_->needs_repaint());
  // With no notes counted, the line falls back to the captured seconds.
  bridge_->status.captured_note_ons = 0;
  bridge_->status.captured_seconds = 2.5;
  EXPECT_EQ(frame().status_line, "Capturing track: 2.5s");
  EXPECT_TRUE(seen_.capture_active);

  bridge_->status.capturing = false;
  bridge_->status.busy_text = "Transcribing";
  // The 0.25 comes out as the frame's capture_fraction. The busy text itself is not shown: the
  // editor puts its own wording in the progress text and the status line.
  bridge_->status.progress = vst3::JobProgressSnapshot{true, 0.25f, 3.0f, 2};
  frame();
  EXPECT_EQ(seen_.progress_text, "Transcribing keyboard notes & chords\u2026");
  EXPECT_EQ(seen_.page_mode, 1u);
  EXPECT_EQ(seen_.capture_fraction, 0.25f);
  EXPECT_EQ(seen_.status_line, "Transcribing full keyboard track\u2026");

  bridge_->status.busy_text.reset();
  bridge_->status.progress.reset();
  // The processor's notice arrives as job_error. It stands still on the screen, so it needs no
  // repaint of its own.
  bridge_->status.notice = "The take was too short.";
  frame();
  EXPECT_EQ(seen_.progress_text, std::nullopt);
  EXPECT_EQ(seen_.job_error, "The take was too short.");
  EXPECT_FALSE(state_->needs_repaint());
  // The counter is now ahead of the one the last frame saw, which is enough to ask for a frame
  // with no job running.
  ++bridge_->status.change_counter;
  EXPECT_TRUE(state_->needs_repaint());
}

// Before any capture the score reads in the host's tempo and meter, from the first
// block that carries them; a project with notes keeps its own clock.
TEST_F(Editor, AnEmptyProjectShowsTheHostsTempoAndMeter) {
  struct Case {
    double host_tempo;
    std::uint16_t numerator, denominator;
    bool notes;
    const char* label;
    std::uint8_t beats;
  };
  const Case cases[] = {
      {100.0, 4, 4, false, "100 BPM \u00b7 VST3   ", 4},
      {110.0, 3, 4, false, "110 BPM \u00b7 VST3   ", 3},
      {100.0, 0, 0, false, "100 BPM \u00b7 VST3   ", 4},  // no meter: 4/4
      {100.0, 3, 4, true, "120 BPM \u00b7 VST3   ", 4},
  };
  for (const Case& c : cases) {
    open(c.notes ? with_notes("Song", {60}) : Project("Dovrel Session"));
    frame();  // the editor opened before the host's first block
    // The counter moves with the new tempo and meter, as for a change that the processor reports,
    // while the generation stays, so no new project comes with them.
    bridge_->status.tempo = c.host_tempo;
    bridge_->status.numerator = c.numerator;
    bridge_->status.denominator = c.denominator;
    ++bridge_->status.change_counter;
    EXPECT_EQ(frame().tempo_label, c.label) << c.host_tempo << " " << c.notes;
    EXPECT_EQ(project().clock.meters().front().beats, c.beats) << c.host_tempo << " " << c.notes;
    EXPECT_TRUE(commands().empty()) << "showing the host's tempo is no edit";
  }
  // The first note written lands in the host's tempo, which the processor then holds.
  frame({add_note(60, 0)});
  // The loop leaves its last editor open, the one with notes and a host at 100 BPM. Its project
  // goes out with its own 120.
  EXPECT_FLOAT_EQ(bridge_->project.clock.bpm_at(0), 120.0f) << "the case with notes";
  open();
  bridge_->status.tempo = 100.0;
  // This frame takes the host's tempo into the empty project, so the note added in the next one is
  // sent together with a clock of 100 BPM.
  frame();
  frame({add_note(60, 0)});
  EXPECT_FLOAT_EQ(bridge_->project.clock.bpm_at(0), 100.0f);
}

// The host's appearance and language, as a frame-surface host stores them between
// frames.
TEST_F(Editor, TheHostsAppearanceAppliesOnlyWhenItChanges) {
  open();
  frame();
  EXPECT_EQ(state_->appearance, 0);  // a window of its own: untouched
  struct Step {
    const char* what;
    std::optional<bool> host_dark;  // stored before the frame; none: nothing new
    std::optional<std::uint8_t> user_picks;
    std::uint8_t appearance;  // after the frame
  };
  // Only a reading that differs from the host's last one is applied. The third step repeats dark,
  // so the user's 1 stands. The fourth changes to light, which is 1 anyway, but it makes the fifth
  // step's dark a change again, and that overrides the user.
  const Step steps[] = {
      {"host dark", true, std::nullopt, 2},       {"user picks Light", std::nullopt, 1, 1},
      {"host dark again", true, std::nullopt, 1}, {"host light", false, std::nullopt, 1},
      {"host dark", true, std::nullopt, 2},
  };
  for (const Step& s : steps) {
    if (s.host_dark) ostrel::set_host_dark(h_.ctx(), *s.host_dark);
    if (s.user_picks) state_->appearance = *s.user_picks;
    frame();
    EXPECT_EQ(state_->appearance, s.appearance) << s.what;
  }
  // A value of another type under the key reads as none.
  ui::Harness other;
  // A new harness has a context without the value stored by the steps above.
  ostrel::state::write(other.ctx(), ostrel::key_fixed(ostrel::keys::kHostDark), std::int32_t{1});
  // Here 2 means that there is no reading, whereas an appearance of 2 in the steps above is dark.
  EXPECT_EQ(ostrel::host_dark_reading(other.ctx()), 2);
}

TEST_F(Editor, TheHostsLanguageAppliesOnlyWhenItChanges) {
  open();
  frame();
  const ostrel::Language own = state_->language;
  // A number that the editor takes for no language leaves the current one in place.
  ostrel::set_host_language(h_.ctx(), 10);
  frame();
  EXPECT_EQ(state_->language, own);

  ostrel::set_host_language(h_.ctx(), 5);
  frame();
  EXPECT_EQ(state_->language, ostrel::Language::German);
  // The language lives in two places, the editor state and the UI context, and a host change must
  // reach both. The user's pick below writes both for the same reason.
  EXPECT_EQ(ostrel::active_language(h_.ctx()), ostrel::Language::German);
  // The user picks French; the host repeats German: the user's choice stands.
  ostrel::store_language(h_.ctx(), ostrel::Language::French);
  state_->language = ostrel::Language::French;
  ostrel::set_host_language(h_.ctx(), 5);
  frame();
  EXPECT_EQ(state_->language, ostrel::Language::French);
  // A different number is a change by the host, so it wins over the user's French.
  ostrel::set_host_language(h_.ctx(), 3);
  frame();
  EXPECT_EQ(state_->language, ostrel::Language::Japanese);
}

// No frame has run yet, so closing must also work on an editor that was never drawn.
TEST_F(Editor, ClosingStopsThePreview) {
  open();
  state_->on_close();
  EXPECT_EQ(commands(), std::vector<std::size_t>{kStopPlayback});
}

}  // namespace
}  // namespace dovrel
