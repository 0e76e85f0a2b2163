// The editor view in window mode on a virtual X server (testing/plugin/editor_window.h):
// the editor's frame reaches the child window, and removed takes the window, the timer
// and the descriptor handler down.

#include <gtest/gtest.h>

#include "editor_fakes.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "shell/editor/embedded/plugin_view.h"
#include "testing/plugin/editor_window.h"

namespace tamblin::editor {
namespace {

TEST(editor_x11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  testing::ConfigHome home;
  PluginEngineServices services;
  services.start_worker = false;
  auto link =
      std::make_shared<EditorHostLink>(make_plugin_engine(kPluginStartRate, std::move(services)),
                                       std::make_shared<plugin::HandlerSlot>());
  install_editor_constructor();
  plugin_testing::expect_editor_in_x11_window({
      .make_view = [&] { return create_plugin_view(link); },
      .child_window = [](auto* v) { return PluginView::from_face<0>(v)->child_window(); },
      .child_frame = [](auto* v) { return PluginView::from_face<0>(v)->child_frame(); },
      .frame_surface_mode = [&] { return link->frame_surface_mode(); },
      .width = 980,
      .height = 640,
      .picture = "tamblin_editor_x11.ppm",
  });
}

}  // namespace
}  // namespace tamblin::editor
