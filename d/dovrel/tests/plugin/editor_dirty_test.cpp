// The editor's edits of what the component saves tell a host that offers
// IComponentHandler2 that its session is modified, once for each frame's gesture;
// playing, seeking, selecting and auditioning do not. Driven through the editor's own
// per-frame update over the real bridge and processor.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "dovrel_component_case.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor_state.h"
#include "testing/plugin_fakes.h"
#include "ui/harness.h"

namespace dovrel::plugin {
namespace {

using Tag = WorkspaceAction::Tag;

// Fields other than the tag and kind keep their defaults, so a case that needs an id, seconds or a
// text sets it afterwards.
WorkspaceAction action(Tag tag, std::uint8_t kind = 0) {
  WorkspaceAction a;
  a.tag = tag;
  a.kind = kind;
  return a;
}

class EditorDirty : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bridge holds this same slot, so the recorder installed here is the one that the editor's
    // edits reach.
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host_->handler());
    Project project("Dovrel Session");
    // Off the sixteenth grid, so that an eighth-note quantize moves them.
    project.push_note({.id = 1, .start = 130, .end = 700, .pitch = 64, .velocity = 90});
    project.push_note({.id = 2, .start = 1010, .end = 1500, .pitch = 67, .velocity = 90});
    project.normalize();
    (void)bridge_->post_command(command::ReplaceProject{std::move(project)});
    state_ = EditorState::create(bridge_);
    frame({});
    // Whatever loading the project and drawing the first frame recorded is dropped here, so a test
    // sees only the marks of its own actions.
    host_->dirty.clear();
  }
  void TearDown() override {
    // The editor state goes first, then the slot's pointer to the handler, and last the fixture's
    // own hold on host_. The slot is emptied even if its lock was poisoned.
    state_.reset();
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    host_->release();
  }
  void frame(ActionList actions) {
    h_.step([&](ui::Ui& ui) {
      state_->update(ui, [&](ui::Ui&, const WorkspaceFrameInput&, EditorState&) {
        // The list is handed over once: if the update called this more than once in a frame, later
        // calls would get an empty list and no action would run twice.
        return std::exchange(actions, {});
      });
    });
  }

  ui::Harness h_{{900, 600}};
  std::shared_ptr<LockedProcessor> processor_ =
      std::make_shared<LockedProcessor>(refusing_conversions());
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot_ =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  std::shared_ptr<EditorBridge> bridge_ = std::make_shared<EditorBridge>(processor_, slot_);
  std::unique_ptr<EditorState> state_;
  plugin_fakes::DirtyRecordingHandler* host_ = new plugin_fakes::DirtyRecordingHandler;
};

TEST_F(EditorDirty, EditsOfTheSavedStateMarkTheSessionOnceAFrame) {
  struct Case {
    const char* what;
    ActionList actions;
    bool dirty;
  };
  WorkspaceAction select = action(Tag::SelectNote);
  select.id = 1;
  WorkspaceAction seek = action(Tag::Seek);
  seek.seconds = 1.0;
  WorkspaceAction chord = action(Tag::SetChord);
  chord.text = "Fmaj7";
  // The cases share one editor and depend on their order: undo takes back the quantize of the
  // first case, and redo brings it back. The grid check after the loop relies on that redo. The
  // first case puts two edits into one frame and still expects a single mark.
  const Case cases[] = {
      {"grid 1/8, then Quantize", {action(Tag::SetGrid, 0), action(Tag::Quantize)}, true},
      {"undo", {action(Tag::Undo)}, true},
      {"redo", {action(Tag::Redo)}, true},
      {"a chord symbol", {chord}, true},
      {"a note selected (and heard)", {select}, false},
      {"a seek", {seek}, false},
      {"play", {action(Tag::Play)}, false},
      {"stop", {action(Tag::Stop)}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    host_->dirty.clear();
    frame(c.actions);
    // The whole record is compared, so a second mark in the frame fails just as a missing one
    // does. A case that is not dirty expects no call at all, not a call with false.
    EXPECT_EQ(host_->dirty, c.dirty ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
  }
  // The quantized notes are what the component now saves.
  EXPECT_EQ(processor_->processor.project().grid, Grid::Eighth);
}

// Asks changes_saved_state directly, without posting a command. Starting a capture does not count
// as a change, while finishing one does. A failure prints the command's index.
TEST_F(EditorDirty, CommandsThatChangeTheSavedStateAreTheOnesThatMark) {
  struct Case {
    ProcessorCommand command;
    bool saved;
  };
  const Case cases[] = {
      {command::SetSynthLevel{0.5f}, true}, {command::SetSensitivity{0.4f}, true},
      {command::ResetOrigin{}, true},       {command::NewProject{}, true},
      {command::FinishCapture{}, true},     {command::Retranscribe{}, true},
      {command::StartCapture{}, false},     {command::TogglePlayback{}, false},
      {command::Seek{10}, false},           {command::AuditionNote{60, 90}, false},
      {command::DismissNotice{}, false},    {command::CancelJob{}, false},
      {command::SetPreviewPatch{1}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changes_saved_state(c.command), c.saved) << c.command.index();
}

// With attached(true) the edit's mark is held back until flush_edits; in the tests that never call
// attached, it arrives within the frame itself.
TEST_F(EditorDirty, OnAFrameSurfaceTheMarkWaitsForTheHostsFlush) {
  bridge_->attached(true);
  frame({action(Tag::SetGrid, 0), action(Tag::Quantize)});
  EXPECT_TRUE(host_->dirty.empty());
  bridge_->flush_edits();
  EXPECT_EQ(host_->dirty, std::vector<bool>{true});
  // The first flush used up the pending mark, so a second one without a new edit adds nothing.
  bridge_->flush_edits();
  EXPECT_EQ(host_->dirty.size(), 1u) << "one gesture, one word";
}

}  // namespace
}  // namespace dovrel::plugin
