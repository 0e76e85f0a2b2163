// The drum editor's view without a window: its sizes and scale, its platform types and
// attach refusals (testing/plugin/view_checks.h), the editor thread under its own name
// following the view's messages, and capture gestures that wait for the host's timer.
#include "plugin/abi/plugin_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/zephyne_component_case.h"
#include "shell/editor/frame_editor.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/pictures.h"
#include "testing/plugin/editor_view_checks.h"
#include "testing/plugin/view_checks.h"
#include "testing/plugin_fakes.h"
#include "ui/context.h"
#include "views/shell/editor_root.h"

namespace zephyne::plugin {
namespace {

using namespace vst3::abi;
using testing_support::FakeSurface;

struct ViewFixture : ::testing::Test, plugin_testing::ViewHost {
  static constexpr plugin_testing::ViewSizes kSizes{860, 480, 720, 340};
  static constexpr const char* kThreadPrefix = "zephyne-ed";
  std::shared_ptr<EditorBridge> bridge =
      std::make_shared<EditorBridge>(std::make_shared<LockedProcessor>(refusing_jobs()), slot);
  std::shared_ptr<plugin_testing::FrameLog> log = std::make_shared<plugin_testing::FrameLog>();

  // The real editor with default settings and no save dialog; its first frame pushes
  // `first` when given, after the frame is logged.
  void make(std::optional<editor::EditorCommand> first = std::nullopt) {
    view = create_plugin_view(bridge, [log = log, first](std::shared_ptr<EditorBridge> b) {
      auto app = std::make_unique<editor::EditorApp>(std::move(b), editor::EditorSettings{},
                                                     editor::SaveDialog{});
      auto pressed = std::make_shared<bool>(false);
      app->drawer = [log, first, pressed](ui::Ui& ui, editor::EditorState& state,
                                          std::string_view host,
                                          std::vector<editor::EditorCommand>& commands) {
        log->record(ui.ctx().pixels_per_point());
        editor::show_editor_root(ui, state, host, commands);
        if (first && !*pressed) {
          *pressed = true;
          commands.push_back(*first);
        }
      };
      return app;
    });
  }

  ViewFixture() { make(); }
  bool frame_surface_mode() const { return bridge->frame_surface_mode(); }
};

TEST_F(ViewFixture, ThreadNameCarriesTheBridgesCount) {
  EXPECT_EQ(editor::editor_thread_name(0), "zephyne-editor-0");
  EXPECT_EQ(editor::editor_thread_name(1234), "zephyne-editor-1234");
}

TEST_F(ViewFixture, CaptureGesturesReachTheHandlerAtTheNextTimer) {
  auto* handler = new plugin_fakes::CountingHandler;
  slot->handler = ComPtr<IComponentHandler>::adopt(handler->handler());
  view->release();
  make(editor::cmd::StartCapture{});
  plugin_testing::expect_capture_gesture_waits_for_the_timer(
      view, [&] { return bridge->queued_edits().size(); }, [&] { return handler->edits; });
}

// Rows [from, to) of a frame of `width` RGBA pixels differ between the two frames.
bool rows_differ(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                 std::size_t width, std::size_t from, std::size_t to) {
  for (std::size_t i = from * width * 4; i < to * width * 4 && i < a.size(); ++i)
    if (a[i] != b[i]) return true;
  return false;
}

TEST_F(ViewFixture, AHostLanguageOfSimplifiedChineseRedrawsTheBarsInChinese) {
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  ASSERT_TRUE(plugin_testing::eventually(
      [&] { return surface.read([](auto& s) { return s.presents > 0; }); }));
  const auto english = surface.read([](auto& s) { return s.last_pixels; });
  const std::size_t seen = surface.read([](auto& s) { return s.presents; });
  surface.push({editor_input::kLanguage, 1, 0, 1, 0.0f, 0.0f});
  // A frame the page asks for itself (a scroll area fits itself to its contents on its
  // first frame) may come before the language is taken in: wait for a changed menu row.
  ASSERT_TRUE(plugin_testing::eventually([&] {
    return surface.read([&](auto& s) {
      return s.presents > seen && rows_differ(english, s.last_pixels, 860, 0, 36);
    });
  }));
  const auto chinese = surface.read([](auto& s) { return s.last_pixels; });
  ASSERT_EQ(view->removed(), kResultOk);
  ASSERT_EQ(english.size(), chinese.size());
  plugin_testing::keep_rgba_picture("zephyne_editor_english.ppm", 860, 480, english);
  plugin_testing::keep_rgba_picture("zephyne_editor_chinese.ppm", 860, 480, chinese);
  EXPECT_TRUE(rows_differ(english, chinese, 860, 0, 36)) << "the menu titles";
  EXPECT_TRUE(rows_differ(english, chinese, 860, 451, 480)) << "the status line";
}

TEST(ZephyneComponentView, CreateViewOpensTheKitsViewOnceTheFactoryRegisteredTheEditor) {
  IPluginFactory* factory = create_plugin_factory();
  ASSERT_NE(factory, nullptr);
  plugin_testing::ComponentInstance instance(zephyne_component());
  ASSERT_TRUE(instance.ok());
  IPlugView* view = instance.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(plugin_testing::view_size(view), (std::pair<int32, int32>{860, 480}));
  view->release();
  factory->release();
}

INSTANTIATE_TYPED_TEST_SUITE_P(Zephyne, EditorViewChecks, ViewFixture);

}  // namespace
}  // namespace zephyne::plugin
