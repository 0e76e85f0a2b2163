// The built module in the suite's own host (testing/plugin/suite_host.h): the
// standalone program's frame-surface embedding attaches the synthesizer's editor, takes
// its frames, and a Shift-click it queues reaches the editor (which draws again for it)
// with Shift as bit 0.

#include "testing/plugin/suite_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vst3/abi/frame_surface.h"

namespace {

using namespace std::chrono_literals;
using plugin_testing::next_frame;
namespace in = vst3::abi::editor_input;

TEST(BrisquelInSuiteHost, FrameSurfaceEditorPresentsAndTakesAShiftClick) {
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      BRISQUEL_PLUGIN_BUNDLE, 860, 480, "brisquel_editor_suite_host.ppm", session));
  // Idle: the title frame asks for nothing more.
  for (int i = 0; i < 10; ++i) (void)session.editor->take_frame(session.serial);
  std::this_thread::sleep_for(60ms);
  (void)session.editor->take_frame(session.serial);

  session.editor->push_input(
      {in::kPointerPressed, in::kButtonPrimary, vst3::abi::kModifierShift, 0, 100.0f, 100.0f});
  EXPECT_TRUE(next_frame(*session.editor, session.serial))
      << "the click reached the editor thread, which drew for it";
  session.editor->shutdown();
  EXPECT_FALSE(session.editor->is_open());
}

}  // namespace
