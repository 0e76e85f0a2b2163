// The stem player's requests that change the saved session, and a file a picker
// opened, tell a host that offers IComponentHandler2 that its session is modified;
// seeking, stopping, a cancelled pick and a project saved elsewhere do not. In
// frame-surface mode the word waits for the view's flush.

#include <gtest/gtest.h>

#include "editor_fakes.h"
#include "ostrel/hosting/picker_threads.h"
#include "shell/editor/embedded/editor_host_link.h"
#include "testing/plugin_fakes.h"
#include "testing/temp_dir.h"

namespace tamblin::editor {
namespace {

using Dirty = std::vector<bool>;

struct EditorDirty : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<testing::FakeDialog> dialog = std::make_shared<testing::FakeDialog>();
  SharedPluginEngine engine = [] {
    PluginEngineServices services;
    services.start_worker = false;
    return make_plugin_engine(kPluginStartRate, std::move(services));
  }();
  std::shared_ptr<plugin::HandlerSlot> slot = std::make_shared<plugin::HandlerSlot>();
  EditorHostLink link{engine, slot, dialog};
  plugin_fakes::DirtyRecordingHandler* host = new plugin_fakes::DirtyRecordingHandler;

  EditorDirty() {
    slot->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host->handler());
    PracticeSession session;
    session.audioMetadata = AudioMetadata{};
    session.audioMetadata->durationMs = 60'000;
    engine->lock.with_lock([&] { engine->state.install_session(session); });
  }
  ~EditorDirty() override {
    ostrel::end_picker_threads();
    slot->handler = {};
    host->release();
  }
};

TEST_F(EditorDirty, RequestsThatChangeTheSessionMarkItModified) {
  struct Case {
    const char* what;
    EditorRequest request;
    bool dirty;
  };
  const Case cases[] = {
      {"a loop set", request::SetLoop{{1'000, 5'000, true}}, true},
      {"the loop cleared", request::ClearLoop{}, true},
      {"a mix preset", request::ApplyMixPreset{7}, true},
      {"audio opened", request::OpenAudio{"song.mp3"}, true},
      {"a seek", request::Seek{2'000}, false},
      {"a stop", request::Stop{}, false},
      {"the notice dismissed", request::DismissNotice{}, false},
  };
  for (const Case& c : cases) {
    host->dirty.clear();
    link.send(c.request);
    EXPECT_EQ(host->dirty, c.dirty ? Dirty{true} : Dirty{}) << c.what;
  }
}

TEST_F(EditorDirty, InFrameSurfaceModeTheMarkWaitsForTheFlush) {
  link.attached(true);
  link.send(request::ApplyMixPreset{7});
  EXPECT_TRUE(host->dirty.empty());
  link.flush_edits();
  EXPECT_EQ(host->dirty, Dirty{true});
  link.flush_edits();
  EXPECT_EQ(host->dirty.size(), 1u) << "one change, one word";
}

TEST_F(EditorDirty, OnlyAFileAPickerOpenedMarksTheSessionModified) {
  struct Case {
    const char* what;
    EditorRequest request;
    std::optional<std::filesystem::path> answer;
    bool dirty;
  };
  const Case cases[] = {
      {"audio picked", request::PickAudio{"Open"}, dir.path() / "song.mp3", true},
      {"a project picked", request::PickProject{"Open Project"}, dir.path() / "set.wendra", true},
      {"a pick cancelled", request::PickAudio{"Open"}, std::nullopt, false},
      {"the project saved elsewhere", request::PickSave{"Save Project"}, dir.path() / "copy.wendra",
       false},
  };
  for (const Case& c : cases) {
    host->dirty.clear();
    auto picker = std::make_shared<testing::FakeDialog>();
    picker->answer = c.answer;
    EditorHostLink picking{engine, slot, picker};
    picking.send(c.request);
    picker->wait_until_shown();    // answered: ending the threads now cancels nothing
    ostrel::end_picker_threads();  // the pick is over
    (void)picking.snapshot();      // the next frame tells the host
    EXPECT_EQ(host->dirty, c.dirty ? Dirty{true} : Dirty{}) << c.what;
  }
}

}  // namespace
}  // namespace tamblin::editor
