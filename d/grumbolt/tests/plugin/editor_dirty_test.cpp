// The bass editor's edits of what the component saves tell a host that offers
// IComponentHandler2 that its session is modified, once for each frame's gesture (a
// tuning is two engine commands, one word); playing, seeking, selecting and
// auditioning do not. Driven through the editor's frame cycle over the real view
// bridge and processor.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/view_bridge.h"
#include "plugin/grumbolt_component_case.h"
#include "state/editor/editor_app.h"
#include "state/note_fixture.h"
#include "testing/plugin_fakes.h"
#include "ui/harness.h"

namespace grumbolt {
namespace {

using testing::note_at;

// Fixture that runs the whole chain in one thread: commands pushed to app_ pass through bridge_ to
// the processor in locked_, and edits come back out through slot_ to host_, which records each
// dirty mark.
class EditorDirty : public ::testing::Test {
 protected:
  void SetUp() override {
    ostrel::prepare_kit_context(h_.ctx());
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host_->handler());
    bridge_->post(
        command::ReplaceNotes{{note_at("a", 510, 1490, 3, 3), note_at("b", 2030, 2600, 2, 5)}});
    frame();
    // Loading the two notes and drawing the first frame may leave marks of their own, so the
    // record is emptied before a test starts.
    host_->dirty.clear();
  }
  void TearDown() override {
    // The slot lets go of the handler first, under its lock, and only then does the fixture give
    // up its own reference. The variant that ignores poisoning makes sure the handler is dropped
    // even after a failure under the lock.
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    host_->release();
  }
  // One editor frame: begin_frame() comes before the harness step that runs update(). Pushed
  // commands and key presses take effect here, so tests call it before they look at the engine or
  // the marks.
  void frame() {
    app_.begin_frame(h_.ctx());
    (void)h_.step([&](ui::Ui& ui) { app_.update(ui); });
  }
  EngineSnapshot engine() {
    EngineSnapshot s;
    (void)locked_->lock.with_lock([&] { s = locked_->processor.snapshot(); });
    return s;
  }

  ui::Harness h_{{1100.0f, 700.0f}};
  std::shared_ptr<plugin::LockedProcessor> locked_ =
      std::make_shared<plugin::LockedProcessor>(plugin::refusing_steps());
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot_ =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  // The bridge is built from locked_ and slot_, and app_ from the bridge. Members are initialized
  // in declaration order, so these must stay in this sequence.
  std::shared_ptr<plugin::ViewBridge> bridge_ =
      std::make_shared<plugin::ViewBridge>(locked_, slot_);
  EditorApp app_{bridge_, editor_preferences(std::nullopt)};
  plugin_fakes::DirtyRecordingHandler* host_ = new plugin_fakes::DirtyRecordingHandler;
};

TEST_F(EditorDirty, EditsOfTheSavedStateMarkTheSessionOnceAFrame) {
  struct Case {
    const char* what;
    std::vector<EditorCommand> commands;
    bool dirty;
  };
  // The cases share one editor and build on each other: undo needs the quantize before it, paste
  // needs the selection and the copy, and cut takes what paste left selected. Reordering them
  // changes what they test.
  const Case cases[] = {
      {"tuning 5-Str (tuning and refingered notes)", {edit::SetTuning{Tuning::Standard5}}, true},
      {"grid 1/8, then Quantize", {edit::SetGrid{1}, edit::Quantize{}}, true},
      {"undo", {edit::Undo{}}, true},
      {"play", {edit::TogglePlay{}}, false},
      {"a seek", {edit::Seek{1000}}, false},
      {"select all", {edit::SelectAll{}}, false},
      {"copy", {edit::CopyNotes{}}, false},
      {"paste", {edit::PasteNotes{}}, true},
      {"cut (the pasted notes)", {edit::CutNotes{}}, true},
      {"a pitch auditioned", {edit::AuditionPitch{90, 40}}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    host_->dirty.clear();
    // All commands of a case are queued before the single frame, so a case with two edits still
    // has to give exactly one mark.
    for (const EditorCommand& command : c.commands) app_.push(command);
    frame();
    EXPECT_EQ(host_->dirty, c.dirty ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
  }
}

TEST_F(EditorDirty, TheSelectionKeysMarkTheSessionOncePerKey) {
  app_.push(edit::SetSelection{{"a"}});
  frame();
  for (const ui::Key key : {ui::Key::num7, ui::Key::arrow_up, ui::Key::arrow_right}) {
    host_->dirty.clear();
    h_.advance(2.0);
    h_.key_press(key);
    frame();
    EXPECT_EQ(host_->dirty, std::vector<bool>{true}) << static_cast<int>(key);
  }
  const EngineSnapshot s = engine();
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0].id, "a");
  EXPECT_EQ(s.notes[0].fret, 7);
  EXPECT_EQ(s.notes[0].string, 2u);
  // The right arrow moved the start by 125 ms, from 510 to 635, which is a quarter of the 500 ms
  // beat at 120 bpm. The fret comes from the 7 key and the string from the up arrow.
  EXPECT_EQ(s.notes[0].startMs, 635u);
}

// Ties the mark to the engine: by the time the host is told, the new tuning is already in the
// state it would read back.
TEST_F(EditorDirty, TheTuningChangeIsWhatTheComponentNowSaves) {
  app_.push(edit::SetTuning{Tuning::Standard5});
  frame();
  EXPECT_EQ(engine().tuning, Tuning(Tuning::Standard5));
  EXPECT_EQ(host_->dirty, std::vector<bool>{true});
}

TEST_F(EditorDirty, OnAFrameSurfaceTheMarkWaitsForTheHostsFlush) {
  // Once attached this way, the bridge holds the mark back: the frame alone leaves the record
  // empty, and flush_edits() delivers it. Without this call, as in the other tests, the mark
  // arrives within the frame.
  bridge_->attached(true);
  app_.push(edit::SetTuning{Tuning::Standard5});
  frame();
  EXPECT_TRUE(host_->dirty.empty());
  bridge_->flush_edits();
  EXPECT_EQ(host_->dirty, std::vector<bool>{true});
}

}  // namespace
}  // namespace grumbolt
