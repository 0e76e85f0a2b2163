// The pitch editor's view in a host window on a virtual X server
// (testing/plugin/editor_window.h): the workspace reaches the child window; the editor
// copies two notes' settings, which another program reads from the clipboard; removed
// takes the window, the timer and the descriptor handler down.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>

#include "editor/two_note_take.h"
#include "plugin/abi/plugin_view.h"
#include "testing/commands.h"
#include "testing/plugin/editor_window.h"
#include "testing/temp_dir.h"

namespace ludmark::plugin {
namespace {

using namespace vst3::abi;

TEST(LudmarkEditorX11, TheChildShowsTheLastFrameCopiesToTheClipboardAndGoesOnRemoved) {
  testing_support::TempDir dir;
  auto processor = std::make_shared<LockedProcessor>(std::nullopt);
  testing::load_two_note_take(*processor);
  auto bridge =
      std::make_shared<editor::EditorBridge>(processor, std::make_shared<ComponentHandlerSlot>());
  // The editor's own workspace; the next frame also posts what the test queues, with the
  // two notes selected.
  struct Queue {
    std::mutex mutex;
    editor::PendingCommands commands;
  };
  auto queue = std::make_shared<Queue>();
  const auto make_view = [&] {
    return create_plugin_view(bridge, [queue, presets = dir.path() / "presets.tsv"](
                                          std::shared_ptr<editor::EditorBridge> b) {
      editor::EditorAppParts parts;
      parts.presets_file = presets;
      parts.frame = [queue](ui::Ui& ui, const editor::EditorSnapshot& snapshot,
                            editor::EditorState& state,
                            const editor::WorkspaceFrameInputs& inputs) {
        editor::PendingCommands commands = editor::workspace_frame(ui, snapshot, state, inputs);
        std::lock_guard lock(queue->mutex);
        if (queue->commands.empty()) return commands;
        state.view.selection = {1, 2};
        for (auto& c : std::exchange(queue->commands, {})) commands.push_back(std::move(c));
        return commands;
      };
      return std::make_unique<editor::EditorApp>(std::move(b), std::move(parts));
    });
  };
  const auto copy_to_clipboard = [&](IPlugView* view, testing_support::FakeFrame& frame) {
    {
      std::lock_guard lock(queue->mutex);
      queue->commands.push_back(editor::EditorCommand{editor::command::CopyNoteSettings{}});
    }
    // An idle editor draws nothing: the host's focus brings the next frame.
    ASSERT_EQ(view->onFocus(1), kResultOk);
    for (int i = 0; i < 3; ++i) frame.turn(std::chrono::milliseconds(16));
    // Another program asks for the clipboard while the host's loop serves the window.
    auto pasted = std::async(std::launch::async, [] {
      return testing_support::run_shell("timeout 10 xclip -o -selection clipboard 2>&1").output;
    });
    while (pasted.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      frame.turn(std::chrono::milliseconds(16));
    EXPECT_EQ(pasted.get(), "ludmark:notes:2");
  };
  plugin_testing::expect_editor_in_x11_window({
      .make_view = make_view,
      .child_window = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_window(); },
      .child_frame = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_frame(); },
      .frame_surface_mode = [&] { return bridge->frame_surface_mode(); },
      .width = 920,
      .height = 520,
      .more_colours_than = 8,
      .colours_note = "the title bar and its texts are drawn",
      .picture = "ludmark_editor_x11.ppm",
      .while_attached = copy_to_clipboard,
  });
}

}  // namespace
}  // namespace ludmark::plugin
