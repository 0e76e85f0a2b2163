// The synthesizer's editor view without a window: its sizes and scale, its platform
// types and attach refusals (testing/plugin/view_checks.h), the frame-surface records as Brisquel
// reads them, the editor thread's pacing on an injected clock, and gestures that wait for the
// view's 16 ms timer.

#include "plugin/abi/plugin_view.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "shell/editor/frame_editor.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/view_checks.h"
#include "testing/thread_watch.h"
#include "ui/context.h"

namespace brisquel::plugin {
namespace {

using namespace vst3::abi;
using namespace std::chrono_literals;
using testing_support::FakeSurface;

// Drives the view through its plug-in interfaces and watches it from two sides: a handler that
// records edit calls as text, and a log that the draw function fills on the editor thread. The
// fixture builds a bridge on an engine without parts and a view on that bridge. Tests that need
// another draw function release the view and call make again. Gestures travel from the draw
// function into the bridge's queue and reach the handler in the slot on a timer tick.
class RecordingHandler final : public ComObject<RecordingHandler, 1> {
  friend ComObject;

 public:
  // Both ids lead to face 0, because the component handler's table begins with the FUnknown slots
  // and so serves for either interface.
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IComponentHandler::iid, 0}};
  RecordingHandler() : ComObject({&kTable}) {}
  tresult beginEdit(ParamID id) { return note("begin " + std::to_string(id)); }
  tresult performEdit(ParamID id, ParamValue v) {
    return note("perform " + std::to_string(id) + " " + std::to_string(v));
  }
  tresult endEdit(ParamID id) { return note("end " + std::to_string(id)); }
  // Succeeds without a note, so calls() holds edit calls only.
  tresult restartComponent(int32) { return kResultOk; }
  IComponentHandler* handler() { return face_as<IComponentHandler, 0>(); }
  // Returns a copy made under the lock, so a test can compare it without holding the mutex.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Callers reach these by position, so the entries must keep the order of the interface: the
  // unknown slots, begin, perform, end, restart.
  static constexpr IComponentHandlerVtbl kTable{
      unknown_slots<0>(), entry<0, &RecordingHandler::beginEdit>,
      entry<0, &RecordingHandler::performEdit>, entry<0, &RecordingHandler::endEdit>,
      entry<0, &RecordingHandler::restartComponent>};

 private:
  // Private, so that the object cannot live on the stack or be deleted directly; the befriended
  // base can still destroy it.
  ~RecordingHandler() = default;
  tresult note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return kResultOk;
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// What the editor frames saw. [editor thread writes, test reads after joins or waits]
struct FrameLog {
  std::mutex mutex;
  std::vector<float> scales;
  std::string thread_name;
  // Atomic so that tests can poll it without the mutex. The draw function raises it last, so a
  // count above 0 means that a scale and a thread name are already stored.
  std::atomic<int> frames{0};
};

// Member order matters: bridge is initialised from slot, and frame captures log, so each must
// follow what it uses.
struct ViewFixture : ::testing::Test {
  std::shared_ptr<HandlerSlot> slot = std::make_shared<HandlerSlot>();
  std::shared_ptr<EditorBridge> bridge =
      std::make_shared<EditorBridge>(std::make_shared<LockedEngine>(EngineParts{}), slot);
  std::shared_ptr<FrameLog> log = std::make_shared<FrameLog>();
  // Captures the log's shared pointer by value, so copies of the function held by an editor keep
  // the log alive.
  editor::DrawFunction frame = [log = log](ui::Ui& ui, EditorBridge& b) {
    editor::draw_title_frame(ui, b);
    std::lock_guard lock(log->mutex);
    log->scales.push_back(ui.ctx().pixels_per_point());
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    log->thread_name = name;
    ++log->frames;
  };
  IPlugView* view = nullptr;
  IPlugViewContentScaleSupport* scale = nullptr;

  // Overwrites view without releasing it, so a caller must release the old one first. It also
  // fetches scale anew, since that pointer belongs to the particular view.
  void make(editor::DrawFunction draw) {
    view = create_plugin_view(bridge, [draw](std::shared_ptr<EditorBridge> b) {
      return editor::make_drawing_editor(std::move(b), draw);
    });
    scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  }
  ViewFixture() { make(frame); }
  ~ViewFixture() override {
    // The view goes while the slot still holds its handler; only then is the slot cleared.
    if (view != nullptr) view->release();
    slot->handler = {};
  }
};

// The synthesizer's view: 860 x 480 points, at least 720 x 340.
constexpr plugin_testing::ViewSizes kSizes{860, 480, 720, 340};

TEST_F(ViewFixture, SizesFollowTheScaleAndTheConstraint) {
  plugin_testing::expect_sizes_follow_the_scale(view, kSizes);
}

TEST_F(ViewFixture, AnswersItsPlatformTypesExactlyAndRefusesBadAttaches) {
  plugin_testing::expect_platform_types_and_refused_attaches(
      view, kSizes, [&] { return bridge->frame_surface_mode(); });
}

TEST_F(ViewFixture, EditorThreadFollowsTheViewsMessagesUnderItsOwnName) {
  plugin_testing::expect_editor_thread_follows_the_view(
      view,
      {.count = [&] { return log->frames.load(); },
       .last_scale =
           [&] {
             // The editor thread may be appending to the vector at this moment.
             std::lock_guard lock(log->mutex);
             return log->scales.back();
           }},
      [&] {
        // Eight pending messages and more: close still returns after the thread ended.
        for (int i = 0; i < 12; ++i) {
          // Widths run from 400 to 411, so no two sizes are alike, and each call must succeed
          // however few the editor thread has taken up.
          ViewRect s{0, 0, 400 + i, 300};
          ASSERT_EQ(view->onSize(&s), kResultOk);
        }
      });
  std::lock_guard lock(log->mutex);
  // "brisquel-editor-{n}", n the bridge's change counter at the attach (the idle engine
  // keeps it), is shortened to the 15 bytes the OS keeps.
  EXPECT_EQ(log->thread_name, base::os_thread_name(editor::editor_thread_name(bridge->revision())));
  // The full name has 17 characters, more than the OS keeps, so the number is checked on the
  // untruncated string.
  EXPECT_EQ(editor::editor_thread_name(7), "brisquel-editor-7");
}

TEST_F(ViewFixture, AFailingEditorFrameEndsOnlyItsThread) {
  view->release();
  std::atomic<pid_t> failed_on{0};
  make([&](ui::Ui&, EditorBridge&) {
    // Stored before the throw, so the test knows which thread to watch; 0 means that no frame has
    // run yet.
    failed_on = testing_support::current_thread_id();
    throw std::runtime_error("frame failed");
  });
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  // The events: the frame failed, and its thread ended.
  ASSERT_TRUE(plugin_testing::eventually([&] { return failed_on.load() != 0; }));
  // Polled, because the thread still has to unwind after it has stored its id.
  EXPECT_TRUE(
      plugin_testing::eventually([&] { return !testing_support::thread_alive(failed_on.load()); }));
  EXPECT_EQ(view->removed(), kResultOk);
  // The view attaches again with a working editor.
  view->release();
  // Builds a second view on the same bridge, which then attaches to the same descriptor.
  make(frame);
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  EXPECT_TRUE(plugin_testing::eventually([&] { return log->frames.load() > 0; }));
  EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(ViewFixture, FrameSurfaceGesturesReachTheHandlerAtTheNextTimer) {
  auto* handler = new RecordingHandler;
  slot->handler = ComPtr<IComponentHandler>::adopt(handler->handler());  // alive while set
  view->release();
  std::atomic<bool> gestured{false};
  make([&gestured](ui::Ui&, EditorBridge& b) {
    // exchange returns the previous value, so only the first frame goes on. Later frames add
    // nothing, and the queue holds exactly three edits.
    if (gestured.exchange(true)) return;
    b.begin_edit(5);
    b.perform_edit(5, 0.5f);
    b.end_edit(5);
  });
  plugin_testing::expect_gestures_wait_for_the_timer(
      view, {.queued = [&] { return bridge->queued_edits().size() == 3; },
             .before_tick =
                 [&] {
                   // A gesture delivered straight from the editor thread would already show up
                   // here.
                   EXPECT_TRUE(handler->calls().empty())
                       << "frame-surface gestures wait for the timer";
                 },
             .after_tick =
                 [&] {
                   // 0.5f is exact in binary, so widening it to a double changes nothing and
                   // std::to_string prints its six decimals as 0.500000.
                   EXPECT_EQ(handler->calls(),
                             (std::vector<std::string>{"begin 5", "perform 5 0.500000", "end 5"}));
                 }});
}

}  // namespace
}  // namespace brisquel::plugin
