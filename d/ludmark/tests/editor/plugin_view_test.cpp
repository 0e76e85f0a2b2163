// The pitch editor's view without a window: sizes and content scale, platform types
// and refused attaches (testing/plugin/view_checks.h), the frame-surface records as the editor
// reads them (through a descriptor with null user data), a resize reaching the next present,
// removal while the editor thread waits, and host gestures that wait for the view's 16 ms timer.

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
#include "shell/surface_editor.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/view_checks.h"
#include "testing/plugin_fakes.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ludmark::plugin {
namespace {

using namespace vst3::abi;
using namespace std::chrono_literals;
using editor::EditorCommand;
using testing_support::FakeSurface;
namespace in = vst3::abi::editor_input;

// What the editor's frames saw. [ui thread] writes, under the mutex
struct FrameLog {
  std::mutex mutex;
  std::vector<ui::Event> events;
  std::vector<std::size_t> pointer_moves;  // per frame that had any
  base::Language language;
  std::string thread_name;
  // Atomic so that a test can poll it without the mutex. A frame raises it last, after its other
  // records are written.
  std::atomic<int> frames{0};
  // A test fills this under the mutex; the frame takes it with an exchange, so each command is
  // posted by one frame only.
  editor::PendingCommands once;  // posted by the next frame
};

// Builds the view over a processor and a bridge, with an editor whose frame callback draws nothing
// and only records its input. The factory holds its own share of the log and a copy of the presets
// path, so frames on the editor thread need no pointer to the fixture.
struct PitchEditorView : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<LockedProcessor> processor = std::make_shared<LockedProcessor>(std::nullopt);
  std::shared_ptr<ComponentHandlerSlot> slot = std::make_shared<ComponentHandlerSlot>();
  std::shared_ptr<editor::EditorBridge> bridge =
      std::make_shared<editor::EditorBridge>(processor, slot);
  std::shared_ptr<FrameLog> log = std::make_shared<FrameLog>();
  IPlugView* view = nullptr;
  IPlugViewContentScaleSupport* scale = nullptr;

  PitchEditorView() {
    view = create_plugin_view(bridge, [log = log, presets = dir.path() / "presets.tsv"](
                                          std::shared_ptr<editor::EditorBridge> b) {
      editor::EditorAppParts parts;
      parts.presets_file = presets;
      parts.frame = [log](ui::Ui& ui, const editor::EditorSnapshot&, editor::EditorState& state,
                          const editor::WorkspaceFrameInputs&) {
        // Held for the whole callback, so a test that takes the mutex sees the records of complete
        // frames.
        std::lock_guard lock(log->mutex);
        std::size_t moves = 0;
        // Moves are counted per frame instead of stored: a burst of 64 becomes one number, and the
        // events list keeps just the input that tests compare one by one.
        for (const ui::Event& e : ui.ctx().input().events) {
          if (e.kind == ui::EventKind::pointer_moved)
            ++moves;
          else
            log->events.push_back(e);
        }
        if (moves > 0) log->pointer_moves.push_back(moves);
        log->language = state.view.language;
        // Read here because the callback runs on the thread that draws. Linux limits a thread name
        // to 16 bytes with its terminator, which is the size of this buffer.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        log->thread_name = name;
        ++log->frames;
        return std::exchange(log->once, {});
      };
      return std::make_unique<editor::EditorApp>(std::move(b), std::move(parts));
    });
    scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  }
  ~PitchEditorView() override {
    // The view is released while the slot still holds its handler; the handler is dropped
    // afterwards.
    view->release();
    slot->handler = {};
  }
};

// The pitch editor's view: 920 x 520 points, at least 760 x 400.
constexpr plugin_testing::ViewSizes kSizes{920, 520, 760, 400};

TEST_F(PitchEditorView, SizesFollowTheScaleAndTheMinimum) {
  plugin_testing::expect_sizes_follow_the_scale(view, kSizes);
}

TEST_F(PitchEditorView, AnswersItsPlatformTypesExactlyAndRefusesBadAttaches) {
  plugin_testing::expect_platform_types_and_refused_attaches(
      view, kSizes, [&] { return bridge->frame_surface_mode(); });
}

// A descriptor with null user data: the callbacks reach this record through a global.
struct NullDataSurface {
  // Guards the queue, the present records and the two plain flags. The atomics below stay outside
  // it, since wait() reads and sets them without locking.
  std::mutex mutex;
  std::vector<EditorInputEvent> queued;
  bool overfull = false;  // the next poll writes its capacity and answers 70
  std::uint32_t last_width = 0, last_height = 0;
  std::size_t presents = 0;
  bool non_null_user = false;
  std::atomic<bool> hold_wait{false};
  std::atomic<bool> in_wait{false};
  std::atomic<bool> wait_ended{false};
  // The thread that removes the view: a held wait ends once it is seen waiting for the
  // editor thread (asleep with no timeout, as in a join).
  std::atomic<pid_t> remover{0};

  // Must be set before the view is attached and stay set until it is removed: present, poll and
  // wait dereference it without a null check.
  static NullDataSurface* current;
  static void present(void* user, const std::uint8_t*, std::uint32_t w, std::uint32_t h) {
    std::lock_guard lock(current->mutex);
    // Or-ed in, so a single call with non-null user data stays on record until the end of the
    // test.
    current->non_null_user |= user != nullptr;
    ++current->presents;
    current->last_width = w;
    current->last_height = h;
  }
  static std::uint32_t poll(void* user, EditorInputEvent* out, std::uint32_t capacity) {
    std::lock_guard lock(current->mutex);
    current->non_null_user |= user != nullptr;
    // One poll only: the exchange clears the flag. It fills exactly the given capacity, so the
    // buffer is not overrun, yet claims 70 records.
    if (std::exchange(current->overfull, false)) {
      for (std::uint32_t i = 0; i < capacity; ++i)
        out[i] = {in::kPointerMoved, 0, 0, 0, 10.0f + i, 20.0f};
      return 70;
    }
    // Hands out what fits and keeps the rest for the next poll: 6 queued records with room for 64
    // give 6 and leave the queue empty.
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(capacity, current->queued.size()));
    std::copy_n(current->queued.begin(), n, out);
    current->queued.erase(current->queued.begin(), current->queued.begin() + n);
    return n;
  }
  // The held branch reports that it was entered, blocks until the remover sleeps, and sets
  // wait_ended before it returns. A removal that comes back with wait_ended still false therefore
  // did not wait for this thread.
  static std::uint8_t wait(void*, std::uint32_t ms) {
    if (current->hold_wait.load()) {
      current->in_wait = true;
      EXPECT_TRUE(testing_support::wait_until_idle(current->remover.load()));
      current->wait_ended = true;
      return 0;
    }
    // Sleeps 2 ms at most, whatever the editor asks for, so pushed records are polled soon. The 0
    // is returned even when records are queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint32_t>(ms, 2)));
    return 0;
  }
  static void cursor(void*, std::uint32_t) {}
  FrameSurfaceDescriptor descriptor() {
    return {kFrameSurfaceVersion,
            sizeof(FrameSurfaceDescriptor),
            nullptr,
            &present,
            &poll,
            &wait,
            &cursor};
  }
  // One lock for the whole list, so a poll cannot see half of it.
  void push(std::initializer_list<EditorInputEvent> events) {
    std::lock_guard lock(mutex);
    queued.insert(queued.end(), events);
  }
};
NullDataSurface* NullDataSurface::current = nullptr;

// Runs one attached session in order: an oversized poll answer, translated input records, a
// resize, then removal during a held wait. The later steps rely on the thread started by the
// first.
TEST_F(PitchEditorView, TheEditorThreadReadsTheSurfaceRecordsAndEndsAfterItsWait) {
  NullDataSurface surface;
  NullDataSurface::current = &surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  // Kept for the thread name check below, because the bridge's revision may move on while the test
  // runs.
  const std::uint64_t revision_at_attach = bridge->revision();
  ASSERT_TRUE(plugin_testing::eventually([&] { return log->frames.load() > 0; }));

  {
    std::lock_guard lock(surface.mutex);
    surface.overfull = true;
  }
  ASSERT_TRUE(plugin_testing::eventually([&] {
    std::lock_guard lock(log->mutex);
    return !log->pointer_moves.empty();
  }));
  {
    std::lock_guard lock(log->mutex);
    // The editor offers room for 64 records and is told 70; reading the claimed number would run
    // six records past its buffer.
    EXPECT_EQ(log->pointer_moves.front(), 64u) << "an answer above the capacity counts as it";
  }

  // The language record comes last, so once German is seen the records before it have been read
  // too. Of the others, two must leave a trace: one of the Ctrl keys as Ctrl+C, and 0x1F600 as the
  // four bytes F0 9F 98 80. Button code 3, the other key code and the lone surrogate 0xD800 must
  // yield nothing.
  surface.push({{in::kPointerPressed, 3, 0, 0, 5.0f, 5.0f},
                {in::kKeyPressed, 0, kModifierCtrl, 36, 0, 0},
                {in::kKeyPressed, 0, kModifierCtrl, 31, 0, 0},
                {in::kCharacter, 0, 0, 0xD800, 0, 0},
                {in::kCharacter, 0, 0, 0x1F600, 0, 0},
                {in::kLanguage, 0, 0, 5, 0, 0}});
  ASSERT_TRUE(plugin_testing::eventually([&] {
    std::lock_guard lock(log->mutex);
    return log->language == base::Language::German;
  }));
  surface.push({{in::kLanguage, 0, 0, 12, 0, 0}});
  EXPECT_TRUE(plugin_testing::eventually([&] {
    std::lock_guard lock(log->mutex);
    return log->language == base::Language::English;
  })) << "code 12 names no language: English";
  {
    std::lock_guard lock(log->mutex);
    std::vector<std::string> seen;
    // Only keys, text and buttons are compared; other event kinds are passed over. A key other
    // than C would show as "?" and fail the comparison.
    for (const ui::Event& e : log->events) {
      if (e.kind == ui::EventKind::key)
        seen.push_back(std::string(e.modifiers.ctrl ? "Ctrl+" : "") +
                       (e.key == ui::Key::c ? "C" : "?"));
      if (e.kind == ui::EventKind::text) seen.push_back(e.text);
      if (e.kind == ui::EventKind::pointer_button) seen.push_back("button");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Ctrl+C", "\xF0\x9F\x98\x80"}));
    // The expected name goes through os_thread_name as well, since the system may keep less than
    // the full text: "ludmark-editor-12" has 17 characters and Linux stores 15.
    EXPECT_EQ(log->thread_name,
              base::os_thread_name(editor::editor_thread_name(revision_at_attach)));
  }
  EXPECT_EQ(editor::editor_thread_name(12), "ludmark-editor-12");

  ViewRect r{0, 0, 640, 400};
  ASSERT_EQ(view->onSize(&r), kResultOk);
  EXPECT_TRUE(plugin_testing::eventually([&] {
    std::lock_guard lock(surface.mutex);
    return surface.last_width == 640 && surface.last_height == 400;
  }));

  // Removed while the thread sits in a long wait: it returns only once that wait ended
  // and the editor closed (which stops playback: the engine moves).
  const std::uint64_t engine = bridge->engine_revision();
  // Set before hold_wait, because wait() reads the remover's id as soon as it finds the hold
  // switched on.
  surface.remover = testing_support::current_thread_id();
  surface.hold_wait = true;
  // Without this step removed() could be called before the thread has entered the held wait, and
  // the check on wait_ended would prove nothing.
  ASSERT_TRUE(plugin_testing::eventually([&] { return surface.in_wait.load(); }));
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(surface.wait_ended.load());
  EXPECT_GT(bridge->engine_revision(), engine);
  std::lock_guard lock(surface.mutex);
  EXPECT_FALSE(surface.non_null_user);
  // Cleared only after removed() has returned, when the editor thread no longer calls back.
  NullDataSurface::current = nullptr;
}

// Parameter 1 starts at 1 and the toggle takes it to 0. The processor has the new value at once,
// while the host's handler hears of it as begin, perform and end on the timer.
TEST_F(PitchEditorView, FrameSurfaceGesturesReachTheHostAtTheNextTimerTick) {
  auto* handler = new plugin_fakes::CountingHandler;
  slot->handler = ComPtr<IComponentHandler>::adopt(handler->handler());
  (void)processor->lock.with_lock([&] { processor->processor.set_parameter(1, 1.0f); });
  {
    std::lock_guard lock(log->mutex);
    // Filled before the helper runs, so the first frame the editor draws posts the toggle.
    log->once.push_back(EditorCommand{editor::command::ToggleOriginal{}});
  }
  const auto compare = [&] {
    // Starts at a value the parameter is not expected to have: if the locked read did not run, the
    // result would match neither 0 nor 1.
    float v = -1.0f;
    (void)processor->lock.with_lock([&] { v = processor->processor.parameter_value(1); });
    return v;
  };
  using Kind = HostEdit::Kind;
  plugin_testing::expect_gestures_wait_for_the_timer(
      view, {.queued = [&] { return compare() == 0.0f; },  // request 11 toggled it
             .before_tick =
                 [&] {
                   EXPECT_TRUE(handler->edits.empty()) << "queued until the timer";
                   EXPECT_EQ(bridge->pending_gestures(), 3u);
                 },
             .after_tick =
                 [&] {
                   EXPECT_EQ(handler->edits, (std::vector<HostEdit>{{Kind::Begin, 1, 0.0},
                                                                    {Kind::Perform, 1, 0.0},
                                                                    {Kind::End, 1, 0.0}}));
                 }});
}

}  // namespace
}  // namespace ludmark::plugin
