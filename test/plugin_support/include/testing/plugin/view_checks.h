#pragma once
// A plug-in's editor view on the kit's plug-in view (ostrel::PluginView) without a
// window: its sizes under the content scale and the size constraint, its platform
// types and the attaches it refuses, and frame-surface gestures that wait for the
// host's timer. Each check is one call with the shell's own values.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vst3/abi/handler_slot.h"
#include "vst3/abi/host_edit_queue.h"
#include "vst3/abi/plug_view.h"

namespace plugin_testing {

// Logical points: the fresh view's size and the least the constraint allows.
struct ViewSizes {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// The view's size now, pixels.
std::pair<vst3::abi::int32, vst3::abi::int32> view_size(vst3::abi::IPlugView* view);

// Polls `done` every 5 ms, up to 3 s; its last answer.
bool eventually(const std::function<bool()>& done);

// The size follows the content scale (one resize request per change, none for the
// same scale, bad factors refused), the constraint keeps the minimum times the scale,
// and onSize takes any size of at least one pixel. Leaves the view detached without a
// frame. [ui thread]
void expect_sizes_follow_the_scale(vst3::abi::IPlugView* view, const ViewSizes& sizes);

// Exactly two platform types; frame-surface descriptors of another version or size,
// without a wait callback, or null are refused, and so is a window without the frame's
// run loop; a good descriptor attaches once, presents at the view's size and follows
// onSize, and removed ends it. `editor_waits_for_timer` is the editor side's
// frame-surface mode (its gestures wait for the host's timer). [ui thread]
void expect_platform_types_and_refused_attaches(
    vst3::abi::IPlugView* view, const ViewSizes& sizes,
    const std::function<bool()>& editor_waits_for_timer);

// What the view's editor does once attached to a frame surface: it queues host gestures.
struct TimerGestures {
  std::function<bool()> queued;       // the gestures wait in the view's queue
  std::function<void()> before_tick;  // checks that nothing reached the host yet
  std::function<void()> after_tick;   // checks what the host's handler received
};

// Attaches the view to a frame surface under a host frame with a run loop: one 16 ms
// timer; the gestures reach the handler only at its tick; removed unregisters it. The
// view is left detached without a frame. [ui thread]
void expect_gestures_wait_for_the_timer(vst3::abi::IPlugView* view, const TimerGestures& g);

// What the view's editor frames saw: how many were drawn and the last one's pixels
// per point. [read from the test's thread while the editor runs]
struct EditorFrames {
  std::function<int()> count;
  std::function<float()> last_scale;
};

// Attaches the view to a fake frame surface: the editor thread draws, follows an onSize
// of 0 x 300 (presented as 1 x 300) and a content scale of 4, then `before_removed`
// runs; removed returns after the thread ended and no frame follows it. Leaves the view
// detached. [ui thread]
void expect_editor_thread_follows_the_view(vst3::abi::IPlugView* view, const EditorFrames& frames,
                                           const std::function<void()>& before_removed = {});

// A view test's host side: the handler slot the view's bridge reads and the view
// under test; going away releases the view and empties the slot (even a poisoned one).
struct ViewHost {
  ViewHost() = default;
  ~ViewHost();
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;

  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  vst3::abi::IPlugView* view = nullptr;
};

// What a test's editor frames saw. [the editor thread writes, the test reads after
// its waits]
struct FrameLog {
  // One drawn frame at `pixels_per_point`, on the editor's thread (its name kept).
  void record(float pixels_per_point);
  // The count and the last frame's scale, for expect_editor_thread_follows_the_view.
  EditorFrames seen();

  std::mutex mutex;
  std::vector<float> scales;  // under `mutex`
  std::string thread_name;    // under `mutex`
  std::atomic<int> frames{0};
};

// expect_editor_thread_follows_the_view over `log`, then the editor thread's name: it
// starts with `prefix` and fits the 15 bytes a thread name holds. [ui thread]
void expect_editor_thread_named(vst3::abi::IPlugView* view, FrameLog& log, std::string_view prefix);

// Two editors of one bridge count get names `prefix` + a count one apart.
void expect_thread_names_count(const std::function<std::string(std::uint64_t)>& name,
                               std::string_view prefix);

// The capture gesture the view's editor sends on its first frame (Begin, Perform
// `value`, End on parameter 1) waits in the queue and reaches the host at the timer's
// tick (expect_gestures_wait_for_the_timer). `queued_edits` reads the bridge's queue,
// `host_edits` what the host's handler received. [ui thread]
void expect_capture_gesture_waits_for_the_timer(
    vst3::abi::IPlugView* view, const std::function<std::size_t()>& queued_edits,
    const std::function<std::vector<vst3::abi::HostEdit>()>& host_edits, double value = 1.0);

}  // namespace plugin_testing
