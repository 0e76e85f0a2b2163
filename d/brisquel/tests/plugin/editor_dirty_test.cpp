// The editor's commands that change what the component saves tell a host that offers
// IComponentHandler2 that its session is modified; playing, seeking and auditioning
// do not. In frame-surface mode the word waits for the view's flush.

#include <gtest/gtest.h>

#include "plugin/abi/editor_bridge.h"
#include "testing/plugin_fakes.h"

namespace brisquel::plugin {
namespace {

// Sets up the same bridge as a live editor has, with a handler that records each dirty word, so a
// test can compare both how many were sent and their value.
class EditorDirty : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host_->handler());
  }
  void TearDown() override {
    // Emptied before the test's own reference is released, and whatever state a test left the
    // slot's lock in.
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    host_->release();
  }
  static SingleTrackScore one_note_score(std::uint8_t pitch) {
    SingleTrackScore score;
    score.sourceDurationS = 4.0;
    MidiNote note;
    note.id = 1;
    note.startS = 0.0;
    note.endS = 0.5;
    note.midiPitch = pitch;
    note.velocity = 90;
    score.notes.push_back(note);
    return score;
  }

  std::shared_ptr<LockedEngine> engine_ = std::make_shared<LockedEngine>(EngineParts{});
  std::shared_ptr<HandlerSlot> slot_ = std::make_shared<HandlerSlot>();
  EditorBridge bridge_{engine_, slot_};
  plugin_fakes::DirtyRecordingHandler* host_ = new plugin_fakes::DirtyRecordingHandler;
};

TEST_F(EditorDirty, CommandsThatChangeTheSavedStateMarkTheSessionModified) {
  struct Case {
    const char* what;
    EngineCommand command;
    bool dirty;
  };
  // The cases run in this order on one engine that is not reset between them. What counts is the
  // kind of command, not whether a value really differs.
  const Case cases[] = {
      {"a note dragged (the score replaced)", command::ReplaceScore{one_note_score(61)}, true},
      {"a preset chosen", command::SelectPreset{"qvx-fm-bell"}, true},
      {"the synth level", command::SetSynthLevel{0.4f}, true},
      {"the input mode", command::SetInputMode{InputMode::MidiInput}, true},
      {"the origin reset", command::ResetOrigin{}, true},
      {"the score cleared", command::ClearScore{}, true},
      {"a seek", command::SeekPreview{1.0}, false},
      {"a note auditioned", command::AuditionNote{60, 100}, false},
      {"the notice dismissed", command::ClearNotice{}, false},
      {"the preview stopped", command::StopPreview{}, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the comparison sees only the words sent for that command: exactly
    // one true, or none.
    host_->dirty.clear();
    bridge_.send(c.command);
    EXPECT_EQ(host_->dirty, c.dirty ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
    // The same rule is asked directly, so the predicate and what the bridge really sends cannot
    // drift apart.
    EXPECT_EQ(changes_saved_state(c.command), c.dirty) << c.what;
  }
}

TEST_F(EditorDirty, InFrameSurfaceModeTheMarkWaitsForTheFlush) {
  // In this mode a mark is only noted, and flush_edits passes it on. The second flush below must
  // stay silent, so the note has to be cleared once delivered.
  bridge_.attached(true);
  bridge_.send(command::ReplaceScore{one_note_score(61)});
  EXPECT_TRUE(host_->dirty.empty());
  bridge_.flush_edits();
  EXPECT_EQ(host_->dirty, std::vector<bool>{true});
  bridge_.flush_edits();
  EXPECT_EQ(host_->dirty.size(), 1u) << "one change, one word";
}

TEST_F(EditorDirty, ACommandLostToAPoisonedEngineMarksNothing) {
  try {
    engine_->lock.with_lock([] { throw 1; });
  } catch (int) {
  }
  // The engine never takes this command, so the saved state is unchanged and a mark would ask the
  // user to save nothing new.
  bridge_.send(command::SetSynthLevel{0.4f});
  EXPECT_TRUE(host_->dirty.empty());
}

}  // namespace
}  // namespace brisquel::plugin
