// The melody editor's state over a real engine: a scripted frame records each
// WorkspaceView and appends the actions a test asks for; keys go through a headless
// GUI context.

#include "state/editor/editor_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brisquel/infra/midi/score_midi.h"
#include "ostrel/hosting/picker_threads.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "testing/fake_zenity.h"
#include "testing/plugin_fakes.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"
#include "views/catalog.h"
#include "vst3/state_blob.h"

namespace brisquel::editor {
namespace {

using plugin::HandlerSlot;
using plugin::LockedEngine;

// A short form of a note for melody(), with times in seconds.
struct Note {
  double start;
  double end;
  std::uint8_t pitch;
};

// Builds a score whose notes get the ids 1, 2, 3 and so on in list order, which lets tests select
// a note by number. The velocity of 80 differs from the editor's default of 96, so a note made by
// the editor can be told from one that came from here.
SingleTrackScore melody(std::initializer_list<Note> notes, double tempo = 120.0) {
  SingleTrackScore s;
  s.tempoBpm = tempo;
  s.sourceDurationS = 8.0;
  s.transcriptionVersion = "test";
  std::uint64_t id = 0;
  for (const Note& n : notes) {
    MidiNote m;
    m.id = ++id;
    m.startS = n.start;
    m.endS = n.end;
    m.midiPitch = n.pitch;
    m.velocity = 80;
    s.notes.push_back(m);
  }
  return s;
}

// Stands in for the real workspace view. It keeps a copy of the view it was given and returns the
// actions a test has queued.
class ScriptedFrame final : public EditorFrame {
 public:
  std::vector<EditorAction> show(ui::Ui&, const WorkspaceView& view, EditorState&) override {
    last = view;
    // Taking the list and leaving an empty one makes each queued action run in one frame only.
    return std::exchange(next, {});
  }
  std::vector<EditorAction> next;
  WorkspaceView last;
};

// Connects an EditorState to an engine through a bridge, with a handler that records the parameter
// edits sent to the host. A test calls open() first, since frame() uses the state and the scripted
// frame that open() creates.
class EditorStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handler_ = new plugin_fakes::CountingHandler;
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(handler_->handler());
  }
  void TearDown() override {
    // The editor goes first, while the bridge and handler it works with still exist. The slot then
    // drops its pointer under its lock, and the test's own reference to the handler is released
    // last.
    state_.reset();
    slot_->lock.with_lock([&] { slot_->handler.reset(); });
    handler_->release();
  }
  EditorState& open(std::shared_ptr<ostrel::FileDialog> dialog = {}) {
    auto frame = std::make_unique<ScriptedFrame>();
    // The raw pointer is taken before ownership moves into the EditorState. It stays usable until
    // the state is reset or open() is called again.
    frame_ = frame.get();
    state_ = std::make_unique<EditorState>(bridge_, EditorServices{std::move(frame), dialog});
    return *state_;
  }
  // One frame that asks for `actions`; the view it drew.
  const WorkspaceView& frame(std::vector<EditorAction> actions = {}) {
    // The view is recorded before the queued actions are returned, so it cannot show their effect:
    // a test calls frame() again for that, or reads engine_view(). The returned reference points
    // at one stored view, which the next frame overwrites.
    frame_->next = std::move(actions);
    harness_.step([&](ui::Ui& ui) { state_->update(ui); });
    return frame_->last;
  }
  EditorSnapshot engine_view() { return bridge_->snapshot(); }
  // Reads the editor's local score, which must exist, rather than the engine's.
  std::vector<double> starts() {
    std::vector<double> out;
    for (const MidiNote& n : state_->score->score().notes) out.push_back(n.startS);
    return out;
  }

  std::shared_ptr<LockedEngine> engine_ = std::make_shared<LockedEngine>(EngineParts{});
  std::shared_ptr<HandlerSlot> slot_ = std::make_shared<HandlerSlot>();
  // Declared after engine_ and slot_ because members are initialised in declaration order and this
  // one is built from both.
  std::shared_ptr<plugin::EditorBridge> bridge_ =
      std::make_shared<plugin::EditorBridge>(engine_, slot_);
  plugin_fakes::CountingHandler* handler_ = nullptr;
  ui::Harness harness_;
  std::unique_ptr<EditorState> state_;
  ScriptedFrame* frame_ = nullptr;
};

// Follows score_state from 2 without a score to 0 with one and back to 2 after the score is
// cleared. In between it checks what a first score, an unrelated change and a later score do to
// the view and the selection.
TEST_F(EditorStateTest, TheLocalScoreFollowsOnlyNewRevisions) {
  EditorState& s = open();
  EXPECT_EQ(frame().score_state, 2u);
  // Each value is moved off its default so that the reset by the first score can be seen: zoom 4
  // to 1, scroll 0.5 to 0, row height 24 to 16.
  s.roll_view.zoom = 4.0f;
  s.roll_view.scroll = 0.5f;
  s.roll_view.row_height = 24.0f;
  bridge_->send(command::ReplaceScore{melody({{0.0, 0.5, 60}, {1.0, 1.5, 62}}, 90.0)});
  const WorkspaceView& first = frame();
  ASSERT_EQ(first.score_state, 0u);
  EXPECT_EQ(s.roll_view.zoom, 1.0f);  // a first score with notes shows the whole song
  EXPECT_EQ(s.roll_view.scroll, 0.0f);
  EXPECT_EQ(s.roll_view.row_height, 16.0f);
  // The grid takes its tempo from the score that has arrived, not the 120 that melody() uses by
  // default.
  EXPECT_EQ(s.grid_tempo(), 90.0);
  EXPECT_EQ(s.roll_notes.size(), 2u);

  // Other engine fields change, the revision does not: score, selection, roll stay.
  s.selection = {2};
  s.roll_view.zoom = 3.0f;
  const ScoreSession* session = &*s.score;
  bridge_->send(command::SetSynthLevel{0.4f});
  frame();
  EXPECT_EQ(&*s.score, session);
  EXPECT_EQ(s.selection, NoteSelection{2});

  // A later score with notes keeps the view; a vanished note leaves the selection.
  bridge_->send(command::ReplaceScore{melody({{0.0, 0.25, 64}})});
  // The new melody numbers its single note 1, so the selected id 2 no longer exists and is
  // dropped, while the zoom of 3 set above stays.
  frame();
  EXPECT_EQ(s.roll_view.zoom, 3.0f);
  EXPECT_TRUE(s.selection.empty());
  bridge_->send(command::ClearScore{});
  EXPECT_EQ(frame().score_state, 2u);
}

// An edit goes to the engine and comes back to the editor in the next snapshot. If that returning
// score were taken for a new one, the session and its undo history would be replaced; the extra
// frame after the edit is there to let it arrive.
TEST_F(EditorStateTest, AnEditSurvivesItsOwnEchoWithItsUndo) {
  EditorState& s = open();
  bridge_->send(command::ReplaceScore{melody({{0.0, 0.5, 60}})});
  frame();
  frame({EditorAction::transpose(2)});
  // The engine holds the edit as soon as the frame that asked for it has ended: 60 plus 2 is 62.
  EXPECT_EQ(engine_view().score->notes[0].midiPitch, 62);
  const WorkspaceView& echoed = frame();
  EXPECT_TRUE(echoed.can_undo);
  EXPECT_EQ(echoed.edit_count, 1u);
  frame({EditorAction::of(ActionCode::Undo)});
  EXPECT_EQ(engine_view().score->notes[0].midiPitch, 60);
  // Redo appears in the view of the frame after the undo, as the undo frame's own view was
  // recorded earlier.
  EXPECT_TRUE(frame().can_redo);
  (void)s;
}

// A drawn frame settles the repaint request, and a change through the bridge raises it again. The
// checks directly after attached() and send() run without a frame in between, so the request does
// not depend on drawing.
TEST_F(EditorStateTest, AnIdleEditorStopsAskingForFrames) {
  EditorState& s = open();
  frame();
  EXPECT_FALSE(s.wants_repaint());
  bridge_->attached(false);
  EXPECT_TRUE(s.wants_repaint());
  frame();
  EXPECT_FALSE(s.wants_repaint());
  bridge_->send(command::SetMidiOut{false});
  EXPECT_TRUE(s.wants_repaint());
}

// Checks the status and phase texts from snapshots alone, without opening an editor.
TEST_F(EditorStateTest, FixedTextsOfAFrame) {
  EditorSnapshot capturing;
  capturing.capture_armed = true;
  capturing.captured_seconds = 12.345;
  // Copies the capture fields too, so this case also shows that a count of MIDI notes takes the
  // place of the captured seconds.
  EditorSnapshot midi = capturing;
  midi.captured_midi_notes = 7;
  EditorSnapshot job;
  job.job_line = "Transcribing melody audio…";
  EditorSnapshot staged = job;
  // With a progress the phase text differs from the status line; the same job without one uses the
  // same words for both.
  staged.job_progress = ProgressView{true, 0.5f, 1.0f, 2};
  EditorSnapshot titled;
  titled.title = "Take";
  struct Case {
    const EditorSnapshot* snapshot;
    bool has_notes;
    bool chinese;
    const char* status;
    std::optional<std::string> phase;
  };
  const EditorSnapshot idle;
  // Columns are the snapshot, whether there are notes, whether the text is Chinese, the status
  // line and the phase text. The note count passed below is 3 for each case and shows in the
  // titled one. 12.345 seconds are shown as 12.3.
  const Case cases[] = {
      {&capturing, false, false, "Capturing track: 12.3s", std::nullopt},
      {&capturing, false, true, "正在采集音轨：12.3s", std::nullopt},
      {&midi, false, false, "Capturing MIDI: 7 notes", std::nullopt},
      {&job, true, false, "Transcribing full melody track…", "Transcribing full melody track…"},
      {&staged, false, true, "正在转写全轨旋律…", "正在智能识别音高与滑音…"},
      {&titled, true, false, "Take · 3 notes · Live MIDI sync", std::nullopt},
      {&idle, false, false, "Ready · Click Capture on this track or Transcribe Track",
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_line(*c.snapshot, 3, c.has_notes, c.chinese), c.status);
    EXPECT_EQ(phase_text(*c.snapshot, c.chinese), c.phase) << c.status;
  }
  // The tempo is rounded to a whole number, 119.6 to 120, and the three trailing spaces belong to
  // the text.
  EXPECT_EQ(tempo_line(119.6, "VST3"), "120 BPM · VST3   ");
}

// Plays host values into the GUI context and checks what the next frame adopts. The steps share
// one editor, so their order matters: each language differs from the one before it.
TEST_F(EditorStateTest, TheHostsLanguageAndAppearanceApplyWhenTheyChange) {
  EditorState& s = open();
  ui::Context& ctx = harness_.ctx();
  struct Step {
    std::optional<std::int32_t> language;  // through the host bridge's rule
    std::optional<bool> dark;              // none: the entry removed
    std::uint8_t expected_language;
    std::uint8_t expected_appearance;
    const char* ready_line;
  };
  const char* english = "Ready · Click Capture on this track or Transcribe Track";
  const char* chinese = "就绪 · 点击「采集」录制当前轨道，或使用「转写全轨」";
  // The third step pairs an unknown language number with a missing appearance entry, expecting
  // language 0 and appearance 1.
  const Step steps[] = {
      {3, true, 3, 2, english},           // ja: the fixed texts stay English
      {2, false, 2, 1, chinese},          // zh-Hant: Chinese
      {12, std::nullopt, 0, 1, english},  // outside the ten: English
  };
  for (const Step& step : steps) {
    ostrel::HostBridgeBatch batch;
    if (step.language) batch.language_event(static_cast<std::uint32_t>(*step.language));
    if (step.dark) batch.theme_event(*step.dark ? 1 : 0, 0.0f);
    batch.store(ctx);
    // Takes away the entry the earlier steps stored, so that this step runs with no host value for
    // the appearance.
    if (!step.dark) ctx.memory().remove<bool>(ostrel::key_fixed(ostrel::keys::kHostDark));
    const WorkspaceView& view = frame();
    EXPECT_EQ(s.language, step.expected_language);
    EXPECT_EQ(s.appearance, step.expected_appearance);
    EXPECT_EQ(view.status_line, step.ready_line);
  }
  // The user's own choice stands until the host's value changes again.
  s.appearance = 2;
  frame();
  EXPECT_EQ(s.appearance, 2);
}

// Runs transport and capture actions and checks them in the engine snapshot and in the edits the
// host handler recorded.
TEST_F(EditorStateTest, TransportAndCaptureActions) {
  open();
  frame({EditorAction::of(ActionCode::TranscribeHostTrack)});  // nothing captured: no job
  EXPECT_FALSE(engine_view().job_line.has_value());
  // A position before the start is held at 0.
  frame({EditorAction::seek(-3.0)});
  EXPECT_EQ(engine_view().playhead_seconds, 0.0);
  frame({EditorAction::of(ActionCode::StartCapture)});
  // Arming the capture reaches the host as one complete gesture on parameter 1. The value travels
  // in the Perform entry; Begin and End carry 0.
  const std::vector<vst3::abi::HostEdit> on = {{vst3::abi::HostEdit::Kind::Begin, 1, 0.0},
                                               {vst3::abi::HostEdit::Kind::Perform, 1, 1.0},
                                               {vst3::abi::HostEdit::Kind::End, 1, 0.0}};
  EXPECT_EQ(handler_->edits, on);
  EXPECT_TRUE(engine_view().capture_armed);
  frame({EditorAction::of(ActionCode::StopCapture)});
  // Stopping adds a second gesture of three entries to the same list, so index 4 is its Perform,
  // with the value 0 for off.
  EXPECT_EQ(handler_->edits.size(), 6u);
  EXPECT_EQ(handler_->edits[4].value, 0.0);
  EXPECT_FALSE(engine_view().capture_armed);

  // While the host plays, the editor's play button does nothing; Stop still rewinds.
  bridge_->send(command::ReplaceScore{melody({{0.0, 4.0, 60}})});
  // Runs one block of 64 samples with the host's transport playing, which is how the engine learns
  // that the host plays. The test reaches the engine directly here, so it takes the engine's lock
  // itself.
  engine_->lock.with_lock([&] {
    std::vector<float> left(64), right(64);
    BlockIo io;
    io.out_left = left;
    io.out_right = right;
    io.transport.playing = true;
    io.transport.tempo = 120.0;
    io.transport.sample_rate = 48000;
    engine_->engine.process_block(io);
  });
  ASSERT_TRUE(engine_view().host_playing);
  frame({EditorAction::of(ActionCode::TogglePlayback)});
  EXPECT_FALSE(engine_view().previewing);
  // Both actions run in this order within one frame: the seek moves the playhead off 0 first, so
  // that the return to 0 is the work of Stop.
  frame({EditorAction::seek(2.0), EditorAction::of(ActionCode::Stop)});
  EXPECT_EQ(engine_view().playhead_seconds, 0.0);
}

// One editing session from an empty editor onwards. Each step builds on the notes, selection and
// clipboard left by the one before, so moving or removing a step changes the expected values after
// it.
TEST_F(EditorStateTest, ScoreEdits) {
  EditorState& s = open();
  // A note on an empty editor makes a 16 s score at the grid tempo.
  frame({EditorAction::grid_tempo(300.0)});
  EXPECT_EQ(s.grid_tempo(), 240.0);
  frame({EditorAction::grid_tempo(10.0)});
  EXPECT_EQ(s.grid_tempo(), 40.0);
  // The tempo action comes first in the list, so the score created by the note in the same frame
  // already gets 120.
  frame({EditorAction::grid_tempo(120.0), EditorAction::add_note(60, 0.0, 0.5)});
  ASSERT_TRUE(s.score.has_value());
  EXPECT_EQ(s.score->score().sourceDurationS, 16.0);
  EXPECT_EQ(s.score->score().tempoBpm, 120.0);
  ASSERT_EQ(s.selection.size(), 1u);
  EXPECT_EQ(engine_view().score->notes.size(), 1u);

  // Duplicate lands one grid beat later, at the default velocity, selected.
  frame({EditorAction::of(ActionCode::DuplicateSelection)});
  // This reference is used before the next frame and not after it; later checks fetch the notes
  // again, because an edit may replace or move them.
  const auto& notes = s.score->score().notes;
  ASSERT_EQ(notes.size(), 2u);
  // One beat at 120 BPM lasts 0.5 s, so the copy of the note from 0.0 to 0.5 runs from 0.5 to 1.0.
  EXPECT_EQ(notes[1].startS, 0.5);
  EXPECT_EQ(notes[1].endS, 1.0);
  EXPECT_EQ(notes[1].velocity, 96);
  EXPECT_EQ(s.selection, NoteSelection{notes[1].id});

  // Copy with nothing selected keeps the clipboard.
  frame({EditorAction::of(ActionCode::CopySelection)});
  ASSERT_EQ(s.clipboard.size(), 1u);
  // The selection is cleared earlier in the same frame, so the copy already finds it empty and
  // must leave the stored note alone.
  frame(
      {EditorAction::of(ActionCode::ClearSelection), EditorAction::of(ActionCode::CopySelection)});
  EXPECT_EQ(s.clipboard.size(), 1u);
  frame({EditorAction::of(ActionCode::CutSelection)});  // nothing selected: nothing deleted
  EXPECT_EQ(s.score->score().notes.size(), 2u);

  // Transpose without a selection moves every note.
  frame({EditorAction::transpose(3)});
  // Both notes started at 60, and both reach 63 although nothing is selected.
  EXPECT_EQ(s.score->score().notes[0].midiPitch, 63);
  EXPECT_EQ(s.score->score().notes[1].midiPitch, 63);

  // Paste at the playhead: the clipboard's note, selected.
  frame({EditorAction::seek(2.0)});
  frame({EditorAction::of(ActionCode::PasteClipboard)});
  ASSERT_EQ(s.score->score().notes.size(), 3u);
  // The stored note ran from 0.5 to 1.0. Pasting moves its start to the playhead at 2.0 and keeps
  // its length of 0.5, so it ends at 2.5.
  EXPECT_EQ(s.score->score().notes[2].startS, 2.0);
  EXPECT_EQ(s.score->score().notes[2].endS, 2.5);
  EXPECT_EQ(s.selection, NoteSelection{s.score->score().notes[2].id});

  // An edit that is not applied changes nothing.
  const SingleTrackScore before = s.score->score();
  frame({EditorAction::on_note(ActionCode::DeleteNote, 999)});
  EXPECT_EQ(s.score->score(), before);

  // Quantize with snapping off uses a quarter second.
  frame({EditorAction::move_note(63, s.score->score().notes[2].id, 2.1)});
  s.roll_view.snap = ostrel::studio::SnapGrid::Off;
  frame({EditorAction::of(ActionCode::SelectAll), EditorAction::of(ActionCode::Quantize)});
  EXPECT_EQ(starts(), (std::vector<double>{0.0, 0.5, 2.0}));
}

// Checks two things for each key press: which action it adds, and whether the press is used up or
// left for others. A press that adds no action must stay available.
TEST_F(EditorStateTest, EditKeysOnlyWhereNothingElseHasTheKeyboard) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    bool selected;
    std::optional<ActionCode> action;
    bool key_left;  // the press is still there for later widgets
  };
  ui::Modifiers ctrl = ui::Modifiers::command_only();
  // Covers the redo shortcut, which contains the undo shortcut plus Shift; the expected code shows
  // that the longer one is recognised as itself.
  ui::Modifiers ctrl_shift = ctrl;
  ctrl_shift.shift = true;
  ui::Modifiers shift;
  shift.shift = true;
  const Case cases[] = {
      {"Ctrl+Shift+Z", ui::Key::z, ctrl_shift, false, ActionCode::Redo, false},
      {"Ctrl+Z", ui::Key::z, ctrl, false, ActionCode::Undo, false},
      {"Delete, nothing selected", ui::Key::delete_, {}, false, std::nullopt, true},
      {"Delete", ui::Key::delete_, {}, true, ActionCode::DeleteSelection, false},
      {"Shift+Backspace", ui::Key::backspace, shift, true, ActionCode::DeleteSelection, false},
      {"Ctrl+Delete", ui::Key::delete_, ctrl, true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // A new harness for each case keeps a press that was left over from reaching the next one.
    ui::Harness h;
    h.key_press(c.key, c.mods);
    std::vector<EditorAction> actions;
    bool left = false;
    h.step([&](ui::Ui& ui) {
      probe_edit_keys(ui.ctx(), c.selected ? NoteSelection{1} : NoteSelection{}, actions);
      // Has to be read after the probe and within the same frame, since it tells whether the probe
      // consumed the press.
      left = ui.ctx().input().key_pressed(c.key);
    });
    // Stops the test on a wrong count, so that actions[0] below is not read from an empty list.
    ASSERT_EQ(actions.size(), c.action ? 1u : 0u) << c.what;
    if (c.action) {
      EXPECT_EQ(actions[0].code, *c.action) << c.what;
    }
    EXPECT_EQ(left, c.key_left) << c.what;
  }
}

using testing_support::FakeZenity;

// Returns what a shell command writes to its standard output, or an empty string if it cannot be
// started. Error output is included when the command redirects it.
std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Waits up to 5 s for `done`.
template <class Done>
bool eventually(Done done) {
  // The steady clock keeps the limit independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Asks once more after the loop, so a condition met during the last sleep still counts. It also
  // means that `done` runs again after a success and must still hold then.
  return done();
}

TEST_F(EditorStateTest, TheMidiExportAsksZenityAndWritesAtomically) {
  PluginStateWire wire;
  wire.title = "My Take 1";
  wire.score = melody({{0.0, 0.5, 60}, {0.5, 1.0, 64}});
  // The project is loaded as a saved plugin state, because that sets the title along with the
  // score, and the suggested file name comes from the title.
  const auto blob =
      vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 1, plugin_state_to_json(wire)).value();
  engine_->lock.with_lock([&] { ASSERT_TRUE(engine_->engine.restore_state(blob).has_value()); });
  testing_support::TempDir out;
  const auto target = out.path() / "take.mid";
  open(std::make_shared<ostrel::ZenityFileDialog>());
  {
    FakeZenity zenity(target);
    frame({EditorAction::of(ActionCode::ExportMidi)});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(target); }));
    ostrel::end_picker_threads();
    const std::string argv = zenity.arguments();
    EXPECT_NE(argv.find("Export Melody MIDI"), std::string::npos) << argv;
    // The spaces of "My Take 1" become hyphens in the suggested name.
    EXPECT_NE(argv.find("My-Take-1.mid"), std::string::npos) << argv;
    EXPECT_NE(argv.find("MIDI File"), std::string::npos) << argv;
  }
  // Reads the file with an independent library as well. The expected line means file type 0, 960
  // ticks per beat and two note-on messages.
  const std::string read =
      output_of("/usr/bin/python3 -c \"import mido; f = mido.MidiFile('" + target.string() +
                "'); print(f.type, f.ticks_per_beat, sum(m.type == 'note_on' for m in f))\" 2>&1");
  // Without the mido module the check is passed over; other errors are part of the captured text
  // and fail the comparison.
  if (read.find("No module named") == std::string::npos) {
    EXPECT_EQ(read, "0 960 2\n");
  }
  // The project's own reader must find the two notes in a single track.
  const auto back = read_midi_file(target);
  ASSERT_TRUE(back.has_value()) << back.error();
  ASSERT_EQ(back->tracks.size(), 1u);
  EXPECT_EQ(back->tracks[0].notes.size(), 2u);

  // A write that fails (here the chosen name is a folder) leaves what was there, no
  // temporary beside it, and says so in the job error card until dismissed.
  const auto taken = out.path() / "taken.mid";
  // A folder with a file inside cannot be replaced by a file, which makes the write fail; the file
  // "keep" later shows that the folder was left alone.
  std::filesystem::create_directory(taken);
  std::ofstream(taken / "keep") << "x";
  {
    FakeZenity zenity(taken);
    frame({EditorAction::of(ActionCode::ExportMidi)});
    // Each poll draws a frame, as the failure reaches the view through one.
    EXPECT_TRUE(eventually([&] { return frame().error_text.has_value(); }));
    ostrel::end_picker_threads();
  }
  EXPECT_EQ(frame().error_text,
            std::string(brisquel_text(base::Language::English, "notice.output_not_writable")));
  EXPECT_TRUE(std::filesystem::exists(taken / "keep"));
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) (void)e, ++entries;
  // The two entries are the first export and the folder; a temporary file left behind would make
  // three.
  EXPECT_EQ(entries, 2u);
  EXPECT_FALSE(frame({EditorAction::of(ActionCode::DismissJobError)}).error_text.has_value() &&
               frame().error_text.has_value());
  EXPECT_FALSE(frame().error_text.has_value());
}

}  // namespace
}  // namespace brisquel::editor
