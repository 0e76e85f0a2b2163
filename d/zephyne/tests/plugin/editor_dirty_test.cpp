// The drum editor's edits of what the component saves tell a host that offers
// IComponentHandler2 that its session is modified, once for each frame's gesture;
// playing, seeking, selecting and auditioning do not. Driven through the editor
// state's command handling over the real bridge and processor.

#include <gtest/gtest.h>

#include <vector>

#include "plugin/zephyne_component_case.h"
#include "state/editor/editor_state.h"
#include "testing/plugin_fakes.h"

namespace zephyne::editor {
namespace {

using onset::Articulation;
using onset::DrumPiece;

class EditorDirty : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host_->handler());
    state_.take_snapshot();
    // Off the grid, so that an eighth-note quantize moves them.
    run({cmd::WriteHit{130, DrumPiece::snare, Articulation::normal, 100},
         cmd::WriteHit{1090, DrumPiece::kick, Articulation::normal, 100}});
    host_->dirty.clear();
  }
  void TearDown() override {
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    host_->release();
  }
  void run(std::vector<EditorCommand> commands) {
    (void)state_.handle(commands);
    state_.take_snapshot();
  }

  std::shared_ptr<plugin::LockedProcessor> processor_ =
      std::make_shared<plugin::LockedProcessor>(plugin::refusing_jobs());
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot_ =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  plugin::EditorBridge bridge_{processor_, slot_};
  EditorState state_{bridge_, EditorSettings{},
                     [](const SaveRequest&) { return std::optional<std::filesystem::path>{}; }};
  plugin_fakes::DirtyRecordingHandler* host_ = new plugin_fakes::DirtyRecordingHandler;
};

TEST_F(EditorDirty, EditsOfTheSavedStateMarkTheSessionOnceAFrame) {
  struct Case {
    const char* what;
    std::vector<EditorCommand> commands;
    bool dirty;
  };
  const Case cases[] = {
      {"grid 1/8, then Quantize",
       {cmd::SetQuantizeGrid{QuantizeGrid::eighth}, cmd::Quantize{}},
       true},
      {"undo", {cmd::Undo{}}, true},
      {"a hit written", {cmd::WriteHit{2000, DrumPiece::snare, Articulation::normal, 90}}, true},
      {"the sensitivity", {cmd::SetSensitivity{0.3f}}, true},
      {"play", {cmd::TogglePlay{}}, false},
      {"a seek", {cmd::Seek{500}}, false},
      {"select all", {cmd::SelectAll{}}, false},
      {"copy", {cmd::CopyHits{}}, false},
      {"paste", {cmd::PasteHits{}}, true},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    host_->dirty.clear();
    run(c.commands);
    EXPECT_EQ(host_->dirty, c.dirty ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
  }
}

TEST_F(EditorDirty, OnAFrameSurfaceTheMarkWaitsForTheHostsFlush) {
  bridge_.attached(true);
  run({cmd::SetQuantizeGrid{QuantizeGrid::eighth}, cmd::Quantize{}});
  EXPECT_TRUE(host_->dirty.empty());
  bridge_.flush_edits();
  EXPECT_EQ(host_->dirty, std::vector<bool>{true});
}

}  // namespace
}  // namespace zephyne::editor
