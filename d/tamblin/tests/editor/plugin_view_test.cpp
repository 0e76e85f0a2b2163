// The editor view's faces without a window: platform types, sizes and constraints,
// content scale with resizeView, attach refusals, the frame-surface descriptor checks,
// and the edit timer of frame-surface mode.

#include "shell/editor/embedded/plugin_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "editor_fakes.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "view_fakes.h"

namespace tamblin::editor {
namespace {

using namespace vst3::abi;
using testing::FakeFrame;
using testing::FakeSurface;
using testing::RecordingHandler;

// The engine runs without its worker, so no background jobs can disturb the checks.
SharedPluginEngine quiet_engine() {
  PluginEngineServices services;
  services.start_worker = false;
  return make_plugin_engine(kPluginStartRate, std::move(services));
}

// The order of the members matters: the link is built from the engine and the slot, so both must
// be declared before it.
struct ViewFixture : ::testing::Test {
  testing::ConfigHome home;
  SharedPluginEngine engine = quiet_engine();
  std::shared_ptr<plugin::HandlerSlot> slot = std::make_shared<plugin::HandlerSlot>();
  std::shared_ptr<EditorHostLink> link = std::make_shared<EditorHostLink>(engine, slot);
  IPlugView* view = nullptr;
  IPlugViewContentScaleSupport* scale = nullptr;
  PluginView* object = nullptr;

  // The constructor has to be installed before a view is created. `object` and `scale` are further
  // ways to reach the same view and hold no reference of their own; only `view` is released.
  ViewFixture() {
    install_editor_constructor();
    view = create_plugin_view(link);
    object = PluginView::from_face<0>(view);
    scale = object->face_as<IPlugViewContentScaleSupport, 1>();
  }
  // A test that destroys the view itself sets the pointer to null, which prevents a second release
  // here.
  ~ViewFixture() override {
    if (view != nullptr) view->release();
    slot->handler = {};
  }
  ViewRect size() {
    ViewRect r{};
    EXPECT_EQ(view->getSize(&r), kResultOk);
    return r;
  }
};

// Names are compared with exact case, so `orvathframesurface` is refused. An unknown name is a
// plain false, while a null one is an invalid argument.
TEST_F(ViewFixture, AnswersItsPlatformTypesExactly) {
  struct Case {
    const char* type;
    tresult answer;
  } cases[] = {
      {"X11EmbedWindowID", kResultOk}, {"OrvathFrameSurface", kResultOk},    {"HWND", kResultFalse},
      {"hwnd", kResultFalse},          {"orvathframesurface", kResultFalse}, {"", kResultFalse}};
  for (const Case& c : cases) EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.answer) << c.type;
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);
  // Any address that is not null will do as the parent, since the type is refused before the
  // parent matters.
  int parent = 0;
  EXPECT_EQ(view->attached(&parent, "HWND"), kInvalidArgument);
  EXPECT_EQ(view->attached(nullptr, kPlatformTypeFrameSurface), kInvalidArgument);
}

TEST_F(ViewFixture, SizesFollowTheScaleAndTheConstraint) {
  EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
  ViewRect r = size();
  EXPECT_EQ(r.right, 980);
  EXPECT_EQ(r.bottom, 640);
  // 980 x 1.25 = 1225 and 640 x 1.25 = 800; the logical size stays the same and only the reported
  // pixels grow.
  ASSERT_EQ(scale->setContentScaleFactor(1.25f), kResultOk);
  r = size();
  EXPECT_EQ(r.right, 1225);
  EXPECT_EQ(r.bottom, 800);

  ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
  // The proposal is 800 x 500 pixels with its corner at 10, 20. At scale 1.5 the least size is 880
  // x 580 logical, or 1320 x 870 pixels, so right and bottom move while the corner stays.
  ViewRect small{10, 20, 810, 520};
  ASSERT_EQ(view->checkSizeConstraint(&small), kResultOk);
  EXPECT_EQ(small.left, 10);
  EXPECT_EQ(small.top, 20);
  EXPECT_EQ(small.right - small.left, 1320);
  EXPECT_EQ(small.bottom - small.top, 870);
  // Already above the minimum in both directions, so it comes back unchanged.
  ViewRect large{0, 0, 2000, 1500};
  ASSERT_EQ(view->checkSizeConstraint(&large), kResultOk);
  EXPECT_EQ(large.right, 2000);
  EXPECT_EQ(large.bottom, 1500);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
  EXPECT_EQ(view->canResize(), kResultTrue);

  // onSize stores the logical size; 0 x 0 counts as 1 x 1.
  ViewRect empty{5, 5, 5, 5};
  ASSERT_EQ(view->onSize(&empty), kResultOk);
  r = size();
  EXPECT_EQ(r.right, 2);  // round(1 x 1.5)
  EXPECT_EQ(r.bottom, 2);
  // Stored as 1000 x 600 logical at scale 1.5, which multiplies back to exactly the host's size.
  ViewRect host{0, 0, 1500, 900};
  ASSERT_EQ(view->onSize(&host), kResultOk);
  EXPECT_EQ(size().right, 1500);
  EXPECT_EQ(size().bottom, 900);
  EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
}

TEST_F(ViewFixture, AScaleChangeAsksTheFrameOnceForTheNewSize) {
  auto* frame = new FakeFrame(false);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  // One factor above the accepted range, one below it and two that are not finite; none may change
  // the size or reach the frame.
  const float refused[] = {4.5f, 0.25f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
  for (const float f : refused) EXPECT_EQ(scale->setContentScaleFactor(f), kInvalidArgument) << f;
  EXPECT_EQ(size().right, 980);
  EXPECT_TRUE(frame->resizes.empty());

  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  ASSERT_EQ(frame->resizes.size(), 1u);
  EXPECT_EQ(frame->resizes[0].right, 1960);
  EXPECT_EQ(frame->resizes[0].bottom, 1280);
  // Setting the factor it already has succeeds but asks for no second resize.
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  EXPECT_EQ(frame->resizes.size(), 1u);
  // The view lets go of the frame before the test gives up its own reference.
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  frame->release();
}

TEST_F(ViewFixture, WindowModeNeedsTheFramesRunLoop) {
  // No frame, then a frame without IRunLoop: both refused before any window is made.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x1234}),
                           kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  // The frame now exists but offers no run loop, so the answer is the same. The parent handle is
  // made up, which works only because the refusal comes before it is used.
  auto* frame = new FakeFrame(false);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x1234}),
                           kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  EXPECT_FALSE(link->frame_surface_mode());
  // Removing a view that was never attached is accepted.
  EXPECT_EQ(view->removed(), kResultOk);
  frame->release();
}

TEST_F(ViewFixture, MalformedDescriptorsLeaveTheViewDetached) {
  FakeSurface surface;
  struct Case {
    const char* name;
    std::function<void(FrameSurfaceDescriptor&)> spoil;
  } cases[] = {
      {"size 40", [](FrameSurfaceDescriptor& d) { d.size = 40; }},
      {"version 2", [](FrameSurfaceDescriptor& d) { d.version = 2; }},
      {"no present", [](FrameSurfaceDescriptor& d) { d.present_frame = nullptr; }},
      {"no input", [](FrameSurfaceDescriptor& d) { d.poll_input = nullptr; }},
      {"no wait", [](FrameSurfaceDescriptor& d) { d.wait_input = nullptr; }},
      {"no cursor", [](FrameSurfaceDescriptor& d) { d.set_cursor = nullptr; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid descriptor, so the one spoiled field is the only reason
    // for the refusal.
    FrameSurfaceDescriptor d = surface.descriptor();
    c.spoil(d);
    EXPECT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kInvalidArgument) << c.name;
    EXPECT_FALSE(object->frame_surface_mode()) << c.name;
    // The link keeps its own record of the mode, which must not be left set by a failed attach.
    EXPECT_FALSE(link->frame_surface_mode()) << c.name;
  }
  // Still detached: a good descriptor attaches, a second attach is refused.
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  EXPECT_TRUE(link->frame_surface_mode());
  EXPECT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultFalse);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_FALSE(link->frame_surface_mode());
  // Once removed, the view has nowhere to pass input, and answers false so that the host can treat
  // the key or wheel as unhandled.
  EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
}

TEST_F(ViewFixture, FrameSurfaceEditsReachTheHostOnTheTimerOrTheNextViewCall) {
  auto* handler = new RecordingHandler;
  // The slot holds its own reference beside the test's, which is released at the end.
  slot->handler = ComPtr<IComponentHandler>::share(handler->handler());
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();

  // A frame with a run loop: the 16 ms timer is registered and delivers the queue.
  auto* frame = new FakeFrame(true);
  // The frame must be set before attaching, because attaching is when the view looks for a run
  // loop and registers its timer.
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  ASSERT_EQ(frame->timers.size(), 1u);
  EXPECT_EQ(frame->timers[0].second, 16u);
  link->begin_edit(3);
  link->end_edit(3);
  // An edit is queued and not delivered in the call that makes it; the host hears of it when the
  // timer fires.
  EXPECT_TRUE(handler->calls.empty());
  frame->timers[0].first->onTimer();
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"begin 3", "end 3"}));
  ASSERT_EQ(view->removed(), kResultOk);
  // Removal unregisters the timer, so the run loop can't call into a detached view.
  EXPECT_TRUE(frame->timers.empty());
  frame->release();

  // Without a run loop each view call delivers, and so does the view's destruction.
  handler->calls.clear();
  auto* bare = new FakeFrame(false);
  ASSERT_EQ(view->setFrame(bare->frame()), kResultOk);
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  // The last entry destroys the view, so it has to stay last. The scale call repeats the factor
  // already in force and must deliver the queue all the same.
  const std::function<void()> calls[] = {
      [&] {
        ViewRect r{0, 0, 1000, 700};
        view->onSize(&r);
      },
      [&] { view->onFocus(1); },
      [&] { scale->setContentScaleFactor(1.0f); },
      [&] {
        view->release();
        // Tells the fixture's destructor that the reference is already gone.
        view = nullptr;
      },
  };
  for (const auto& call : calls) {
    // Cleared for each call, so the one expected entry can only come from the edit queued in this
    // round.
    handler->calls.clear();
    link->begin_edit(5);
    EXPECT_TRUE(handler->calls.empty());
    call();
    EXPECT_EQ(handler->calls, std::vector<std::string>{"begin 5"});
  }
  bare->release();
  // The slot drops its reference before the test releases the last one.
  slot->handler = {};
  handler->release();
}

}  // namespace
}  // namespace tamblin::editor
