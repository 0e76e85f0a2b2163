// The mix-bus editor's view in a host window on a virtual X server
// (testing/plugin/editor_window.h): the panel reaches the child window, and removed
// takes the window, the timer and the descriptor handler down.

#include <gtest/gtest.h>

#include "plugin/abi/plugin_view.h"
#include "shell/editor/frame_editor.h"
#include "testing/plugin/editor_window.h"

namespace nattle::plugin {
namespace {

TEST(NattleEditorX11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  auto bridge = std::make_shared<EditorBridge>(std::make_shared<LockedEngine>(),
                                               std::make_shared<vst3::abi::ComponentHandlerSlot>());
  plugin_testing::expect_editor_in_x11_window({
      .make_view = [&] { return create_plugin_view(bridge, &editor::make_runner_app); },
      .child_window = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_window(); },
      .child_frame = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_frame(); },
      .frame_surface_mode = [&] { return bridge->frame_surface_mode(); },
      .width = 1080,
      .height = 680,
      .more_colours_than = 8,
      .colours_note = "the panel, the tabs, the knob scales and their captions",
      .picture = "nattle_editor_x11.ppm",
  });
}

}  // namespace
}  // namespace nattle::plugin
