// The transcription editor's view in a host window on a virtual X server
// (testing/plugin/editor_window.h): the workspace reaches the child window, and removed
// takes the window, the timer and the descriptor handler down.

#include <gtest/gtest.h>

#include "plugin/abi/editor_constructor.h"
#include "plugin/abi/plugin_view.h"
#include "plugin/dovrel_component_case.h"
#include "state/editor_state.h"
#include "testing/plugin/editor_window.h"

namespace dovrel::plugin {
namespace {

TEST(DovrelEditorX11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  auto bridge =
      std::make_shared<EditorBridge>(std::make_shared<LockedProcessor>(refusing_conversions()),
                                     std::make_shared<vst3::abi::ComponentHandlerSlot>());
  plugin_testing::expect_editor_in_x11_window({
      .make_view = [&] { return create_plugin_view(bridge, &make_editor); },
      .child_window = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_window(); },
      .child_frame = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_frame(); },
      .frame_surface_mode = [&] { return bridge->frame_surface_mode(); },
      .width = 860,
      .height = 480,
      .more_colours_than = 8,
      .colours_note = "the workspace's bars, texts and page",
      .picture = "dovrel_editor_x11.ppm",
  });
}

}  // namespace
}  // namespace dovrel::plugin
