// The editor's frame cycle over a bridge that records what reaches the engine and the
// host, the engine snapshot as the editor sees it, and the view bridge over a real
// processor whose lock is poisoned.

#include "state/editor/editor_app.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "plugin/abi/view_bridge.h"
#include "plugin/grumbolt_component_case.h"
#include "state/recording_bridge.h"

namespace grumbolt {
namespace {

using testing::RecordingBridge;

// Capture is also a host parameter, number 1, so starting it from the editor has to tell the host
// as well as the engine.
TEST(EditorApp, StartCaptureMovesTheCaptureParameterThenArms) {
  auto bridge = std::make_shared<RecordingBridge>();
  EditorApp app(bridge, editor_preferences(std::nullopt));
  app.apply_command(edit::StartCapture{});
  // The recording bridge logs an engine command by its index in the variant, so the expected
  // number is computed here and survives a reordering of the alternatives.
  const std::size_t arm = EngineCommand(command::ArmCapture{}).index();
  // The order matters: the host gets a complete gesture (begin, value, end) before the engine is
  // told to arm.
  EXPECT_EQ(bridge->log, (std::vector<std::string>{"begin 1", "perform 1 1.000000", "end 1",
                                                   "command " + std::to_string(arm)}));
}

// The fields get distinct values that differ from the defaults, so a field that is left out or
// mapped to the wrong place shows up. Notes arrive as a count only, and the busy text becomes the
// job label.
TEST(EditorSnapshotMapping, CarriesWhatAFrameShows) {
  EngineSnapshot engine;
  engine.title = "My Bass Line";
  engine.status = "Ready";
  engine.notes.resize(3);
  engine.busy = "Transcribing";
  engine.error = "bad file";
  engine.change_counter = 41;
  engine.play_position_ms = 1500;
  engine.timeline_end_ms = 9000;
  engine.tempo = 97.5f;
  engine.capture_armed = true;
  engine.captured_seconds = 3.5;
  engine.captured_midi_notes = 7;
  engine.host_playing = true;
  const EditorSnapshot s = build_editor_snapshot(engine);
  EXPECT_EQ(s.title, "My Bass Line");
  EXPECT_EQ(s.host_status, "Ready");
  EXPECT_EQ(s.note_count, 3u);
  EXPECT_EQ(s.job_label, "Transcribing");
  EXPECT_EQ(s.error, "bad file");
  EXPECT_EQ(s.change_count, 41u);
  EXPECT_EQ(s.playhead_ms, 1500u);
  EXPECT_EQ(s.content_end_ms, 9000u);
  EXPECT_FLOAT_EQ(s.tempo, 97.5f);
  EXPECT_TRUE(s.capture_active);
  EXPECT_DOUBLE_EQ(s.captured_seconds, 3.5);
  EXPECT_EQ(s.captured_midi_notes, 7u);
  EXPECT_TRUE(s.host_playing);
  EXPECT_FALSE(s.preview_playing);
}

// The first snapshot is read while the lock still works, which shows that the later values come
// from the poisoning and not from the setup.
TEST(ViewBridge, APoisonedLockGivesTheDefaultSnapshotAndDropsCommands) {
  auto locked = std::make_shared<plugin::LockedProcessor>(plugin::refusing_steps());
  plugin::ViewBridge bridge(locked, std::make_shared<vst3::abi::ComponentHandlerSlot>());
  EXPECT_EQ(bridge.snapshot().host_status, kReadyStatus);
  // An exception that leaves the locked body poisons the lock. It also passes out of with_lock, so
  // it has to be caught here.
  try {
    (void)locked->lock.with_lock([] { throw 1; });
  } catch (int) {
  }
  // The processor can no longer be read, so the title, status and tempo checked below are those of
  // the fallback snapshot.
  const EditorSnapshot s = bridge.snapshot();
  EXPECT_EQ(s.title, "Grumbolt Session");
  EXPECT_EQ(s.host_status, "VST3 Ready");
  EXPECT_FLOAT_EQ(s.tempo, 120.0f);
  bridge.post(command::SetTempo{90.0f});  // lost, no crash
  EXPECT_EQ(bridge.snapshot().tempo, 120.0f);
}

// Before any note the editor shows the host's tempo, from the first block that carries
// one; the first note written takes it into the session; a session with notes keeps
// its own.
TEST(EditorSnapshotMapping, AnEmptySessionShowsTheHostsTempo) {
  struct Case {
    double host_tempo;
    bool notes;
    float shown;
    bool from_host;
  };
  // The session's own tempo is 120 throughout. A host tempo of 120 equals it and is not marked as
  // the host's, and a session with one note ignores the host's 100. NaN compares unequal to
  // everything, so a plain test for a difference would accept it; it has to count as no tempo.
  const Case cases[] = {
      {100.0, false, 100.0f, true},
      {110.0, false, 110.0f, true},
      {120.0, false, 120.0f, false},
      {100.0, true, 120.0f, false},
      {std::numeric_limits<double>::quiet_NaN(), false, 120.0f, false},
  };
  for (const Case& c : cases) {
    EngineSnapshot engine;
    engine.host_tempo = c.host_tempo;
    if (c.notes) engine.notes.resize(1);
    const EditorSnapshot s = build_editor_snapshot(engine);
    EXPECT_EQ(s.tempo, c.shown) << c.host_tempo << " " << c.notes;
    EXPECT_EQ(s.tempo_from_host, c.from_host) << c.host_tempo << " " << c.notes;
  }

  // The second half follows the tempo into the session: the snapshot shows the host's 100, and
  // adding the first note must write that value to the engine.
  auto bridge = std::make_shared<RecordingBridge>();
  EngineSnapshot engine;
  engine.host_tempo = 100.0;
  const EditorSnapshot snap = build_editor_snapshot(engine);
  EditSession session;
  EditorState state(bridge, editor_preferences(std::nullopt));
  apply_command(edit::AddNote{.fret = 3, .string = 0, .start_ms = 100, .duration_ms = 0}, snap,
                session, state, *bridge);
  // Calling front() on an empty vector is undefined, so this check has to stop the test first.
  ASSERT_FALSE(bridge->commands.empty());
  // Looks at the first command only, because the tempo has to arrive ahead of the note. get_if
  // gives null if another command comes first.
  const auto* tempo = std::get_if<command::SetTempo>(&bridge->commands.front());
  ASSERT_NE(tempo, nullptr) << "the session takes the host's tempo before the first note";
  EXPECT_EQ(tempo->bpm, 100.0f);
}

}  // namespace
}  // namespace grumbolt
