// The bass editor's view without a window: its sizes and scale, its platform types and
// attach refusals (testing/plugin/view_checks.h), the editor thread under its own name
// following the view's messages, and capture gestures that wait for the view's 16 ms
// timer.

#include "plugin/abi/plugin_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hosting/bridge_view.h"
#include "plugin/grumbolt_component_case.h"
#include "shell/editor/embedded.h"
#include "state/editor/editor_app.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/view_checks.h"
#include "testing/plugin_fakes.h"
#include "ui/context.h"

namespace grumbolt::plugin {
namespace {

using namespace vst3::abi;
using testing_support::FakeSurface;

// Drives the plugin view through its binary interface and checks the effects on the bridge, the
// handler or the sizes it reports. The fixture builds a bridge around a processor and a handler
// slot, then a view whose factory makes the editor app. Tests that need another app release the
// fixture's view first and put the new one in the same pointer, so TearDown releases whichever is
// current. Many checks live in shared helpers, which get lambdas where a value must be read afresh
// while the view runs.
constexpr plugin_testing::ViewSizes kSizes{860, 480, 720, 340};

// slot has to stay declared before bridge, because members are initialised in declaration order
// and the bridge's initialiser copies slot.
struct ViewFixture : ::testing::Test {
  std::shared_ptr<ComponentHandlerSlot> slot = std::make_shared<ComponentHandlerSlot>();
  std::shared_ptr<ViewBridge> bridge =
      std::make_shared<ViewBridge>(std::make_shared<LockedProcessor>(refusing_steps()), slot);
  IPlugView* view = nullptr;

  void make(std::vector<EditorCommand> first_frame = {}) {
    // The commands are captured by value, as the factory may run after make has returned. They are
    // pushed before the app is handed over, so they are waiting when its first frame comes.
    view = create_plugin_view(bridge, [first_frame](std::shared_ptr<ViewBridge> b) {
      auto app = std::make_unique<EditorApp>(std::move(b), editor_preferences(std::nullopt));
      for (const EditorCommand& c : first_frame) app->push(c);
      return app;
    });
  }
  void SetUp() override { make(); }
  // view is a raw pointer that owns one reference, so it must be released exactly once. The test
  // keeps a view that was never created from being dereferenced.
  void TearDown() override {
    if (view) view->release();
  }
};

TEST_F(ViewFixture, SizesFollowTheScale) {
  plugin_testing::expect_sizes_follow_the_scale(view, kSizes);
}

TEST_F(ViewFixture, ScaledSizesAndConstraints) {
  auto* scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
  // The default 860 by 480 times 1.5.
  EXPECT_EQ(plugin_testing::view_size(view), (std::pair<int32, int32>{1290, 720}));
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  // Both sides are below the least size at scale 2, 720 by 340 doubled, so the constraint raises
  // 1000 to 1440 and 500 to 680.
  ViewRect r{0, 0, 1000, 500};
  ASSERT_EQ(view->checkSizeConstraint(&r), kResultOk);
  EXPECT_EQ(r.right - r.left, 1440);
  EXPECT_EQ(r.bottom - r.top, 680);
  // One factor too large and one too small; both are refused as arguments.
  for (float bad : {4.5f, 0.25f}) EXPECT_EQ(scale->setContentScaleFactor(bad), kInvalidArgument);
  EXPECT_EQ(view->isPlatformTypeSupported("hwnd"), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
}

TEST_F(ViewFixture, AnswersItsPlatformTypesExactlyAndRefusesBadAttaches) {
  // The mode is read through a lambda so that the helper sees the bridge's current value at each
  // check, not the one from before the attaches.
  plugin_testing::expect_platform_types_and_refused_attaches(
      view, kSizes, [&] { return bridge->frame_surface_mode(); });
}

// Compares with the starting value, so the counter need not begin at zero. A full round of
// attaching and removing adds one, two rounds add two.
TEST_F(ViewFixture, EachAttachMovesTheCounter) {
  const std::uint64_t start = bridge->change_counter();
  for (int i = 0; i < 2; ++i) {
    // Surface and descriptor are made anew for each round and outlive the removed call that ends
    // it.
    FakeSurface surface;
    FrameSurfaceDescriptor d = surface.descriptor();
    ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
    ASSERT_EQ(view->removed(), kResultOk);
  }
  EXPECT_EQ(bridge->change_counter() - start, 2u);
}

TEST_F(ViewFixture, EditorThreadFollowsTheViewsMessagesUnderItsOwnName) {
  // The editor's thread is named when it starts; the log reads it from the first frame.
  auto log = std::make_shared<plugin_testing::FrameLog>();
  // The view from SetUp gives up its reference before the pointer is overwritten; otherwise it
  // would leak.
  view->release();
  view = ostrel::create_bridge_view<ViewBridge>(
      bridge,
      [log](std::shared_ptr<ViewBridge> b) -> std::unique_ptr<ostrel::FrameSurfaceApp> {
        // Wraps the real runner app and forwards its calls unchanged; only update does more,
        // recording a log entry once the inner frame is done. An override left out here would hide
        // the inner app's behaviour from the view.
        struct Logged final : ostrel::FrameSurfaceApp {
          std::unique_ptr<ostrel::FrameSurfaceApp> inner;
          std::shared_ptr<plugin_testing::FrameLog> log;
          void prepare_context(ui::Context& c) override { inner->prepare_context(c); }
          void sync_context(ui::Context& c) override { inner->sync_context(c); }
          void update(ui::Ui& ui) override {
            inner->update(ui);
            log->record(ui.ctx().pixels_per_point());
          }
          bool needs_repaint() override { return inner->needs_repaint(); }
          void open_link(std::string_view l) override { inner->open_link(l); }
          void on_exit() override { inner->on_exit(); }
        };
        auto logged = std::make_unique<Logged>();
        logged->inner = editor::make_runner_app(make_editor(std::move(b)));
        // The log is shared between the test and the app, so it lives as long as either still
        // needs it.
        logged->log = log;
        return logged;
      },
      &editor::editor_thread_name, kViewSizes, editor::kSurfaceInputRules);
  // Linux keeps at most 15 characters of a thread's name and "grumbolt-editor-" already has 16, so
  // a shorter prefix is matched here.
  plugin_testing::expect_editor_thread_named(view, *log, "grumbolt-");
}

TEST_F(ViewFixture, ThreadNamesCountTheEditors) {
  plugin_testing::expect_thread_names_count(&editor::editor_thread_name, "grumbolt-editor-");
}

// A link opens only with the https scheme and exactly this host, followed by nothing or a path.
// The refused cases cover a longer host that begins with the same text, the address inside another
// site's path, other schemes and an empty link.
TEST(GrumboltLinks, OnlyTheMakersSiteOpens) {
  struct Case {
    const char* link;
    bool opens;
  };
  const Case cases[] = {
      {"https://orvathsoftware.com/grumbolt", true},
      {"https://orvathsoftware.com", true},
      {"https://orvathsoftware.com/support?from=grumbolt", true},
      {"http://orvathsoftware.com/grumbolt", false},
      {"https://orvathsoftware.com.example.net/", false},
      {"https://orvathsoftware.community/", false},
      {"https://example.com/https://orvathsoftware.com/", false},
      {"mailto:help@orvathsoftware.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::is_maker_link(c.link), c.opens) << c.link;
}

TEST_F(ViewFixture, CaptureGesturesReachTheHandlerAtTheNextTimer) {
  auto* handler = new plugin_fakes::CountingHandler;
  // The slot takes over the handler's first reference. The raw pointer stays usable for reading
  // edits because the slot, a fixture member, outlives the test body.
  slot->handler = ComPtr<IComponentHandler>::adopt(handler->handler());
  view->release();
  // The new view's app starts with a capture command already pushed, so the gesture needs no user
  // input.
  make({edit::StartCapture{}});
  // The two lambdas let the helper watch both ends: edits queued in the bridge, and edits that
  // have reached the handler.
  plugin_testing::expect_capture_gesture_waits_for_the_timer(
      view, [&] { return bridge->queued_edits().size(); }, [&] { return handler->edits; });
}

}  // namespace
}  // namespace grumbolt::plugin
