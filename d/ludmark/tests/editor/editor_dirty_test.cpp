// The pitch editor's requests and project edits that change what the component saves
// tell a host that offers IComponentHandler2 that its session is modified; playing,
// seeking, auditioning and unchanged edits do not. In frame-surface mode the word
// waits for the view's flush.

#include <gtest/gtest.h>

#include <iterator>

#include "editor/two_note_take.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor_bridge.h"
#include "testing/plugin_fakes.h"

namespace ludmark::editor {
namespace {

class EditorDirty : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host_->handler());
    testing::load_two_note_take(*processor_);
  }
  void TearDown() override {
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    host_->release();
  }
  static EditorRequest request(RequestCode code) {
    EditorRequest r;
    r.code = code;
    return r;
  }
  void edit(EditResult::Kind kind) {
    bridge_.edit_project([kind](PitchEngine&, const TrackId&, const ClipId&) {
      return EditResult{kind, kind == EditResult::Kind::Error ? "refused" : ""};
    });
  }

  std::shared_ptr<plugin::LockedProcessor> processor_ =
      std::make_shared<plugin::LockedProcessor>(std::nullopt);
  std::shared_ptr<plugin::ComponentHandlerSlot> slot_ =
      std::make_shared<plugin::ComponentHandlerSlot>();
  EditorBridge bridge_{processor_, slot_};
  plugin_fakes::DirtyRecordingHandler* host_ = new plugin_fakes::DirtyRecordingHandler;
};

TEST_F(EditorDirty, EveryRequestThatChangesTheSavedStateMarksTheSessionModified) {
  // One row per request code, in code order: what the component saves is the
  // project and its analysis, the take it was made from, compare and the vocal
  // effect; a take and a rerun import change it when their analysis ends.
  struct Case {
    RequestCode code;
    bool dirty;
  };
  const Case cases[] = {
      {RequestCode::StartCapture, false},
      {RequestCode::FinishCapture, true},
      {RequestCode::CancelCapture, false},
      {RequestCode::CancelJobs, false},
      {RequestCode::RerunHostImport, true},
      {RequestCode::TogglePlay, false},
      {RequestCode::Stop, false},
      {RequestCode::Seek, false},
      {RequestCode::SeekAndTogglePlay, false},
      {RequestCode::ToggleLoop, false},
      {RequestCode::SetRegion, false},
      {RequestCode::ToggleCompareOriginal, true},
      {RequestCode::SetVocalFxEnabled, true},
      {RequestCode::SelectVocalFxPreset, true},
      {RequestCode::ClearVocalFxPreset, true},
      {RequestCode::Audition, false},
      {RequestCode::EndEditGroup, false},
      {RequestCode::Undo, true},
      {RequestCode::Redo, true},
      {RequestCode::RedetectPitch, true},
      {RequestCode::ResplitNotes, true},
      {RequestCode::ExportAudio, false},
      {RequestCode::ExportMidi, false},
      {RequestCode::DismissNotice, false},
  };
  ASSERT_EQ(std::size(cases), kRequestCodeCount) << "a request code without a row";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(static_cast<std::size_t>(c.code), i) << "rows in code order";
    host_->dirty.clear();
    bridge_.post_command(request(c.code));
    EXPECT_EQ(host_->dirty, c.dirty ? std::vector<bool>{true} : std::vector<bool>{})
        << "request " << i;
  }
}

TEST_F(EditorDirty, OnlyAnEditThatChangedTheProjectMarksTheSessionModified) {
  const struct {
    EditResult::Kind kind;
    bool dirty;
  } cases[] = {{EditResult::Kind::Changed, true},
               {EditResult::Kind::Unchanged, false},
               {EditResult::Kind::Error, false}};
  for (const auto& c : cases) {
    host_->dirty.clear();
    edit(c.kind);
    EXPECT_EQ(host_->dirty, c.dirty ? std::vector<bool>{true} : std::vector<bool>{})
        << static_cast<int>(c.kind);
  }
}

TEST_F(EditorDirty, InFrameSurfaceModeTheMarkWaitsForTheFlush) {
  bridge_.attached(true);
  edit(EditResult::Kind::Changed);
  EXPECT_TRUE(host_->dirty.empty());
  bridge_.flush_edits();
  EXPECT_EQ(host_->dirty, std::vector<bool>{true});
  bridge_.flush_edits();
  EXPECT_EQ(host_->dirty.size(), 1u) << "one change, one word";
}

}  // namespace
}  // namespace ludmark::editor
