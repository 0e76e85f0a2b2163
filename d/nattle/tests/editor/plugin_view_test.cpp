// The mix-bus editor's view without a window: its sizes and scale, its platform types
// and attach refusals (testing/plugin/view_checks.h), the editor thread under its own
// name following the view's messages, gestures that wait for the view's 16 ms timer,
// and the bridge's queue that keeps the newest edits.

#include "plugin/abi/plugin_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/editor/frame_editor.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/view_checks.h"
#include "testing/plugin_fakes.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace nattle::plugin {
namespace {

using namespace vst3::abi;

// The real editor drawing each frame; its first frame can queue one gesture.
class LoggedEditor final : public ostrel::FrameSurfaceApp {
 public:
  // The bridge is copied into bridge_, not moved, because the initialiser of inner_ still reads
  // the parameter afterwards.
  LoggedEditor(std::shared_ptr<EditorBridge> bridge, std::shared_ptr<plugin_testing::FrameLog> log, bool gesture)
      : bridge_(bridge),
        inner_(editor::make_runner_app(bridge)),
        log_(std::move(log)),
        gesture_(gesture) {}
  void prepare_context(ui::Context& ctx) override { inner_->prepare_context(ctx); }
  void sync_context(ui::Context& ctx) override { inner_->sync_context(ctx); }
  void update(ui::Ui& ui) override {
    inner_->update(ui);
    // The count is tested before record() logs this frame, so the gesture goes out in the first
    // frame only. Its begin, perform and end are the three queued edits that the tests wait for.
    if (gesture_ && log_->frames == 0) {
      bridge_->begin_edit(1);
      bridge_->perform_edit(1, 0.75f);
      bridge_->end_edit(1);
    }
    log_->record(ui.ctx().pixels_per_point());
  }
  bool needs_repaint() override { return inner_->needs_repaint(); }
  // Links stop here and are not passed on to the inner editor.
  void open_link(std::string_view) override {}
  void on_exit() override { inner_->on_exit(); }

 private:
  std::shared_ptr<EditorBridge> bridge_;
  std::unique_ptr<ostrel::FrameSurfaceApp> inner_;
  std::shared_ptr<plugin_testing::FrameLog> log_;
  bool gesture_;
};

// The bridge is built on the slot inherited from ViewHost, which exists before the members do. A
// handler put into that slot later is therefore the one that receives the bridge's edits.
struct ViewFixture : ::testing::Test, plugin_testing::ViewHost {
  std::shared_ptr<EditorBridge> bridge =
      std::make_shared<EditorBridge>(std::make_shared<LockedEngine>(), slot);
  std::shared_ptr<plugin_testing::FrameLog> log = std::make_shared<plugin_testing::FrameLog>();

  // The constructor has already made a view without a gesture, so a test that wants one calls this
  // again, before it attaches. The old view is released first. The factory captures its own share
  // of the log, so it does not depend on the fixture's member.
  void make(bool gesture) {
    if (view != nullptr) view->release();
    view = create_plugin_view(bridge, [log = log, gesture](std::shared_ptr<EditorBridge> b) {
      return std::make_unique<LoggedEditor>(std::move(b), log, gesture);
    });
  }
  // A host handler, alive while set.
  plugin_fakes::CountingHandler* install_handler() {
    auto* handler = new plugin_fakes::CountingHandler;
    // The slot takes over the handler's first reference, which is why the tests use the returned
    // pointer but never release it.
    slot->handler = ComPtr<IComponentHandler>::adopt(handler->handler());
    return handler;
  }
  ViewFixture() { make(false); }
};

// Default width and height, then the smallest width and height that checkSizeConstraint lets
// through.
constexpr plugin_testing::ViewSizes kSizes{1080, 680, 900, 600};

TEST_F(ViewFixture, SizesFollowTheScaleAndTheConstraint) {
  ViewRect rect{};
  ASSERT_EQ(view->getSize(&rect), kResultOk);
  EXPECT_EQ(rect.right - rect.left, 1080);
  EXPECT_EQ(rect.bottom - rect.top, 680);
  plugin_testing::expect_sizes_follow_the_scale(view, kSizes);
}

TEST_F(ViewFixture, HostSizesRoundToPointsAndStayWithinTheBounds) {
  auto* scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  struct Case {
    float scale;
    ViewRect asked;
    tresult answer;
    int width, height;  // getSize afterwards
  };
  // The rows run in order on one view, and a refused size leaves the last accepted one standing:
  // the four refusals still report the 8192 x 2048 of the second row. In the first row 1999 x 1001
  // pixels at scale 2 round up to 1000 x 501 points, which is 2000 x 1002 pixels. The limits are
  // 8192 a side and 16,777,216 pixels in all, so 5000 x 4000 fails on its 20,000,000 pixels
  // although both sides fit. In the last row the width is 3192 + 5000 = 8192.
  const Case cases[] = {
      {2.0f, {0, 0, 1999, 1001}, kResultOk, 2000, 1002},         // 999.5 x 500.5 points
      {1.0f, {0, 0, 8192, 2048}, kResultOk, 8192, 2048},         // 16,777,216 pixels
      {1.0f, {0, 0, 8192, 2049}, kInvalidArgument, 8192, 2048},  // one row too many
      {1.0f, {0, 0, 8193, 100}, kInvalidArgument, 8192, 2048},   // a side too long
      {1.0f, {0, 0, 5000, 4000}, kInvalidArgument, 8192, 2048},  // too many pixels
      {1.0f, {0, 0, 100, 8193}, kInvalidArgument, 8192, 2048},
      {1.0f, {-5000, 0, 3192, 100}, kResultOk, 8192, 100},  // sides, not corners
  };
  for (const Case& c : cases) {
    ASSERT_EQ(scale->setContentScaleFactor(c.scale), kResultOk);
    // onSize takes a pointer to a rectangle that is not const, so it gets a copy of the table's
    // entry.
    ViewRect asked = c.asked;
    EXPECT_EQ(view->onSize(&asked), c.answer) << asked.right << " x " << asked.bottom;
    EXPECT_EQ(plugin_testing::view_size(view), std::make_pair(c.width, c.height))
        << c.asked.right << " x " << c.asked.bottom;
  }
  ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultOk);
  // The minimum belongs to this call: onSize accepted a height of 100 in the last row above, while
  // checkSizeConstraint answers kResultOk and enlarges the rectangle it was given.
  ViewRect small{0, 0, 100, 100};
  ASSERT_EQ(view->checkSizeConstraint(&small), kResultOk);
  EXPECT_EQ(small.right, 900);
  EXPECT_EQ(small.bottom, 600);
}

TEST_F(ViewFixture, WithoutARunLoopGesturesWaitForAViewCall) {
  plugin_fakes::CountingHandler* handler = install_handler();
  make(true);
  auto* first = new testing_support::FakeFrame(false);  // no IRunLoop: no timer
  ASSERT_EQ(view->setFrame(first->frame()), kResultOk);
  testing_support::FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  // The gesture is queued from the editor's own thread, so the test has to poll for it. Three
  // edits are the whole gesture.
  ASSERT_TRUE(plugin_testing::eventually([&] { return bridge->queued_edits().size() == 3; }));
  EXPECT_TRUE(first->timers.empty());
  EXPECT_TRUE(handler->edits.empty());
  auto* second = new testing_support::FakeFrame(false);
  ASSERT_EQ(view->setFrame(second->frame()), kResultOk);
  EXPECT_EQ(handler->edits.size(), 3u) << "a new frame delivers what waited";
  ASSERT_EQ(view->removed(), kResultOk);
  // The view lets go of the second frame before the test gives up its own references to both, so
  // it is not left pointing at a released frame.
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  first->release();
  second->release();
}

TEST_F(ViewFixture, AFrameTakenAwayLeavesNoTimer) {
  auto* frame = new testing_support::FakeFrame(true);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  testing_support::FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  EXPECT_EQ(frame->timers.size(), 1u);
  // The view is still attached here, so the timer has to go with the frame that ran it and cannot
  // wait for removed().
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  EXPECT_TRUE(frame->timers.empty());
  ASSERT_EQ(view->removed(), kResultOk);
  frame->release();
}

TEST_F(ViewFixture, AnswersItsPlatformTypesExactlyAndRefusesBadAttaches) {
  plugin_testing::expect_platform_types_and_refused_attaches(
      view, kSizes, [&] { return bridge->frame_surface_mode(); });
  struct Case {
    const char* type;
    tresult answer;
  };
  // The names are compared whole and with their case: a lower-case spelling, one extra letter at
  // the end or an empty string is each refused.
  const Case cases[] = {{"X11EmbedWindowID", kResultTrue},
                        {"OrvathFrameSurface", kResultTrue},
                        {"x11embedwindowid", kResultFalse},
                        {"orvathframesurface", kResultFalse},
                        {"X11EmbedWindowIDs", kResultFalse},
                        {"OrvathFrameSurfacex", kResultFalse},
                        {"", kResultFalse},
                        {"HWND", kResultFalse}};
  for (const Case& c : cases) EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.answer) << c.type;
  EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
}

TEST_F(ViewFixture, EditorThreadFollowsTheViewsMessagesUnderItsOwnName) {
  plugin_testing::expect_editor_thread_named(view, *log, "nattle-editor-");
}

TEST_F(ViewFixture, GesturesReachTheHandlerAtTheNextTimer) {
  plugin_fakes::CountingHandler* handler = install_handler();
  make(true);
  plugin_testing::expect_capture_gesture_waits_for_the_timer(
      view, [&] { return bridge->queued_edits().size(); }, [&] { return handler->edits; }, 0.75);
}

TEST_F(ViewFixture, AFullQueueKeepsTheNewestEditsInOrder) {
  plugin_fakes::CountingHandler* handler = install_handler();
  bridge->attached(true);  // gestures wait for a flush
  // The parameter number serves as a serial number. With 5000 edits and room for 4096, the oldest
  // 904 are dropped, so the handler's first edit is number 904 and its last is 4999.
  for (int i = 0; i < 5000; ++i) bridge->perform_edit(std::uint32_t(i), 0.5f);
  EXPECT_EQ(bridge->queued_edits().size(), EditorBridge::kEditCapacity);
  bridge->flush_edits();
  ASSERT_EQ(handler->edits.size(), 4096u);
  for (std::size_t i = 0; i < handler->edits.size(); ++i)
    ASSERT_EQ(handler->edits[i].parameter, 5000 - 4096 + i) << i;
  bridge->detached();
}

// A sound loaded into the scene not heard changes many values at once: the host hears
// one restart, in its place among the gestures, and nothing once it terminated us.
TEST_F(ViewFixture, ARestartReachesTheHandlerInOrderWithItsFlags) {
  plugin_fakes::CountingHandler* handler = install_handler();
  using Kind = HostEdit::Kind;
  const std::uint32_t flags = kParamValuesChanged;
  bridge->attached(true);
  bridge->begin_edit(39);
  // The restart is queued inside the open gesture on purpose: it has to come out between that
  // gesture's begin and end, not before or after them.
  bridge->restart_component(kParamValuesChanged);
  bridge->end_edit(39);
  EXPECT_TRUE(handler->edits.empty()) << "frame-surface edits wait for the flush";
  bridge->flush_edits();
  // A restart has no parameter of its own, so its flags travel in that field and its value stays
  // 0.
  EXPECT_EQ(handler->edits,
            (std::vector<HostEdit>{
                {Kind::Begin, 39, 0.0}, {Kind::Restart, flags, 0.0}, {Kind::End, 39, 0.0}}));
  bridge->detached();
  auto host = std::make_shared<HostBridges>();
  // This second bridge shares the slot, and with it the handler, so a restart it let through would
  // show up as a fourth edit after the three above.
  EditorBridge own(std::make_shared<LockedEngine>(), slot, host);
  host->set_terminated(true);
  own.restart_component(kParamValuesChanged);
  EXPECT_EQ(handler->edits.size(), 3u) << "a terminated component sends no restart";
}

TEST_F(ViewFixture, TheRevisionMovesWithTheProgramAndEveryAttach) {
  auto engine = std::make_shared<LockedEngine>();
  EditorBridge own(engine, slot);
  const std::uint64_t start = own.revision();
  own.attached(false);
  // Attaching moves the revision by exactly one even though the program has not changed.
  EXPECT_EQ(own.revision(), start + 1);
  Program program = initial_program();
  program.set_param(1, 0.9f);
  ASSERT_TRUE(engine->shared.mailbox().publish(program));
  // The comparison is with the revision after the attach, so the publish alone must have moved it.
  // By how much is left open; a reader may only rely on the number growing.
  EXPECT_GT(own.revision(), start + 1);
  EXPECT_FLOAT_EQ(own.program().normalized_value(1), program.normalized_value(1));
  own.detached();
}

TEST(NattleEditorThreads, NamesCountTheEditors) {
  // Both calls pass the same argument, so the difference between the names comes from the counter.
  // Other editors in this process may have taken numbers already, hence the test compares the two
  // with each other and expects no particular start.
  const std::string first = editor::editor_thread_name(99);
  const std::string second = editor::editor_thread_name(99);
  EXPECT_EQ(first.rfind("nattle-editor-", 0), 0u);
  // The prefix "nattle-editor-" is 14 characters long, so the number starts at index 14.
  EXPECT_EQ(std::stoi(second.substr(14)), std::stoi(first.substr(14)) + 1);
}

}  // namespace
}  // namespace nattle::plugin
