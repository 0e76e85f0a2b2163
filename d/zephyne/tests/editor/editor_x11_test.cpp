// The drum editor's view in a host window on a virtual X server
// (testing/plugin/editor_window.h): the menu bar, page and status bar reach the child
// window, and removed takes the window, the timer and the descriptor handler down.

#include <gtest/gtest.h>

#include "plugin/abi/plugin_view.h"
#include "plugin/zephyne_component_case.h"
#include "shell/editor/frame_editor.h"
#include "testing/plugin/editor_window.h"

namespace zephyne::plugin {
namespace {

TEST(ZephyneEditorX11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  auto bridge = std::make_shared<EditorBridge>(std::make_shared<LockedProcessor>(refusing_jobs()),
                                               std::make_shared<vst3::abi::ComponentHandlerSlot>());
  plugin_testing::expect_editor_in_x11_window({
      .make_view = [&] { return create_plugin_view(bridge, &make_editor); },
      .child_window = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_window(); },
      .child_frame = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_frame(); },
      .frame_surface_mode = [&] { return bridge->frame_surface_mode(); },
      .width = 860,
      .height = 480,
      .more_colours_than = 8,
      .colours_note = "the menu bar, the status bar, their texts and the page",
      .picture = "zephyne_editor_x11.ppm",
  });
}

}  // namespace
}  // namespace zephyne::plugin
