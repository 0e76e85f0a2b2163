// The transcription editor's view without a window: its sizes and scale, its platform
// types and attach refusals (testing/plugin/view_checks.h), the editor thread under its
// own name following the view's messages, and capture gestures that wait for the view's
// 16 ms timer.

#include "plugin/abi/plugin_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "plugin/dovrel_component_case.h"
#include "shell/editor/frame_editor.h"
#include "state/editor_state.h"
#include "state/fake_bridge.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/editor_view_checks.h"
#include "testing/plugin/view_checks.h"
#include "testing/plugin_fakes.h"
#include "ui/context.h"

namespace dovrel::plugin {
namespace {

using namespace vst3::abi;
using namespace std::chrono_literals;
using testing_support::FakeSurface;

struct ViewFixture : ::testing::Test, plugin_testing::ViewHost {
  static constexpr plugin_testing::ViewSizes kSizes{860, 480, 720, 340};
  static constexpr const char* kThreadPrefix = "dovrel-editor-";
  std::shared_ptr<EditorBridge> bridge = std::make_shared<EditorBridge>(
      std::make_shared<LockedProcessor>(refusing_conversions()), slot);
  std::shared_ptr<plugin_testing::FrameLog> log = std::make_shared<plugin_testing::FrameLog>();
  IPlugViewContentScaleSupport* scale = nullptr;

  // The real editor, its workspace drawn by `draw` after the frame is logged.
  void make(WorkspaceDrawer draw = {}) {
    view = create_plugin_view(bridge, [log = log, draw](std::shared_ptr<EditorBridge> b) {
      std::unique_ptr<EditorState> state = EditorState::create(std::move(b));
      state->drawer = [log, draw](ui::Ui& ui, const WorkspaceFrameInput& frame,
                                  EditorState& s) -> ActionList {
        log->record(ui.ctx().pixels_per_point());
        return draw ? draw(ui, frame, s) : ActionList{};
      };
      return state;
    });
    scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  }
  // A host handler (alive while set) and a new view whose editor's first frame pushes
  // `tag`.
  plugin_fakes::CountingHandler* press_once(WorkspaceAction::Tag tag) {
    auto* handler = new plugin_fakes::CountingHandler;
    slot->handler = ComPtr<IComponentHandler>::adopt(handler->handler());
    view->release();
    make([pressed = std::make_shared<std::atomic<bool>>(false), tag](
             ui::Ui&, const WorkspaceFrameInput&, EditorState&) {
      ActionList actions;
      if (!pressed->exchange(true)) actions.push_back(WorkspaceAction{.tag = tag});
      return actions;
    });
    return handler;
  }
  ViewFixture() { make(); }
  bool frame_surface_mode() const { return bridge->frame_surface_mode(); }
};

TEST_F(ViewFixture, ThreadNamesCountTheEditors) {
  plugin_testing::expect_thread_names_count(&editor::editor_thread_name, "dovrel-editor-");
}

TEST_F(ViewFixture, CaptureGesturesReachTheHandlerAtTheNextTimer) {
  plugin_fakes::CountingHandler* handler = press_once(WorkspaceAction::Tag::StartCapture);
  plugin_testing::expect_capture_gesture_waits_for_the_timer(
      view, [&] { return bridge->queued_edits().size(); }, [&] { return handler->edits; });
}

TEST_F(ViewFixture, WithoutARunLoopEditsWaitForAViewCall) {
  plugin_fakes::CountingHandler* handler = press_once(WorkspaceAction::Tag::StopCapture);
  auto* frame = new testing_support::FakeFrame(false);  // no IRunLoop: no timer
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  ASSERT_TRUE(plugin_testing::eventually([&] { return bridge->queued_edits().size() == 3; }));
  EXPECT_TRUE(frame->timers.empty());
  EXPECT_TRUE(handler->edits.empty());
  ASSERT_EQ(view->onFocus(1), kResultOk);
  EXPECT_EQ(handler->edits.size(), 3u);
  EXPECT_EQ(handler->edits[1], (HostEdit{HostEdit::Kind::Perform, 1, 0.0}));
  ASSERT_EQ(view->removed(), kResultOk);
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  frame->release();
}

TEST_F(ViewFixture, RemovedReturnsAfterTheEditorClosedOnce) {
  // The editor reaches a processor the test reads: its close is seen there.
  auto processor = std::make_shared<testing::FakeBridge>();
  view->release();
  view = create_plugin_view(bridge, [processor](std::shared_ptr<EditorBridge>) {
    return EditorState::create(processor);
  });
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  ASSERT_TRUE(plugin_testing::eventually(
      [&] { return surface.read([](auto& s) { return s.presents > 0; }); }));
  ASSERT_EQ(view->removed(), kResultOk);
  // StopPlayback is the editor's close; nothing else was sent by an idle editor.
  EXPECT_EQ(processor->command_kinds(), std::vector<std::size_t>{15});
  EXPECT_FALSE(bridge->frame_surface_mode());
}

INSTANTIATE_TYPED_TEST_SUITE_P(Dovrel, EditorViewChecks, ViewFixture);

}  // namespace
}  // namespace dovrel::plugin
