// The synthesizer's editor view in a host window on a virtual X server
// (testing/plugin/editor_window.h): the title frame reaches the child window, and
// removed takes the window, the timer and the descriptor handler down.

#include <gtest/gtest.h>

#include "plugin/abi/plugin_view.h"
#include "shell/editor/frame_editor.h"
#include "testing/plugin/editor_window.h"

namespace brisquel::plugin {
namespace {

TEST(BrisquelEditorX11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  auto bridge = std::make_shared<EditorBridge>(std::make_shared<LockedEngine>(EngineParts{}),
                                               std::make_shared<HandlerSlot>());
  plugin_testing::expect_editor_in_x11_window({
      .make_view =
          [&] {
            return create_plugin_view(bridge, [](std::shared_ptr<EditorBridge> b) {
              return editor::make_drawing_editor(std::move(b), editor::draw_title_frame);
            });
          },
      .child_window = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_window(); },
      .child_frame = [](auto* v) { return ostrel::PluginView::from_face<0>(v)->child_frame(); },
      .frame_surface_mode = [&] { return bridge->frame_surface_mode(); },
      .width = 860,
      .height = 480,
      .colours_note = "the title is drawn over the background",
      .picture = "brisquel_editor_x11.ppm",
  });
}

}  // namespace
}  // namespace brisquel::plugin
