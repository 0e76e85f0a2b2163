#pragma once
// The host's frame around a plug-in's editor view (IPlugView::setFrame) and the state
// behind it. Through the frame the plug-in asks for a new editor size (resizeView) and
// registers timers and, on Linux, descriptor handlers with the host's run loop
// (IRunLoop). The frame never resizes anything itself: it hands the requested size to a
// size handler chosen by whoever built the frame, calls the view's onSize and answers.
//
// Two frames: `NativePlugFrame` for an editor in a top-level window of its own, and
// `SurfacePlugFrame` for an editor drawing into the program's frame surface. Both answer
// IPlugFrame and IRunLoop: Linux plug-ins take their timers and descriptor handlers from
// the frame's run loop in native mode too (many assert on it). Only the native frame
// records descriptor handlers; the surface frame answers registerEventHandler with
// kNotImplemented. On Windows a native frame is an IPlugFrame alone.

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/plug_view.h"

namespace vst3host {

// Receives a size the plug-in asked for through resizeView, in pixels (each at least
// 1). Called on the plug-in's user-interface thread with no lock of the frame held, so
// it may block or call back into the frame. A handler that fails (throws) is discarded.
using SizeHandler = std::function<void(std::uint32_t width, std::uint32_t height)>;

// to − from of a view rectangle's edges, saturated to the signed 32-bit range (a
// plug-in's rectangle may span more than that). [any thread]
constexpr std::int32_t saturated_extent(std::int32_t from, std::int32_t to) noexcept {
  const std::int64_t d = std::int64_t{to} - std::int64_t{from};
  constexpr std::int64_t lo = INT32_MIN, hi = INT32_MAX;
  return static_cast<std::int32_t>(d < lo ? lo : d > hi ? hi : d);
}

// Every timer interval a frame keeps lies within these (ms).
inline constexpr std::uint64_t kMinTimerInterval = 16;
inline constexpr std::uint64_t kMaxTimerInterval = 250;

// The shared state behind a frame: the size handler, the closed mark, the timers and
// the descriptor handlers the plug-in registered. Each plug-in reference the slot takes
// is released exactly once: when unregistered, cleared, or with the slot. [any thread]
class EditorSlot {
 public:
  using Clock = std::chrono::steady_clock;

  explicit EditorSlot(SizeHandler on_size);
  ~EditorSlot();
  EditorSlot(const EditorSlot&) = delete;
  EditorSlot& operator=(const EditorSlot&) = delete;

  // IPlugFrame::resizeView: the size (right − left, bottom − top, saturated to the
  // signed 32-bit range, at least 1) goes to the size handler unless the slot is
  // closed; then view.onSize(0, 0, width, height) when a view is given. Null newSize:
  // kInvalidArgument. A failing handler: kInternalError, onSize not called.
  // [the plug-in's ui thread]
  vst3::abi::tresult resize_view(vst3::abi::IPlugView* view,
                                 vst3::abi::ViewRect* new_size) noexcept;

  // IRunLoop::registerTimer: keeps one reference per handler, the interval clamped to
  // kMinTimerInterval..kMaxTimerInterval; the same handler again only changes its
  // interval. Closed: kResultFalse; null handler: kInvalidArgument.
  vst3::abi::tresult register_timer(vst3::abi::ITimerHandler* handler,
                                    std::uint64_t milliseconds) noexcept;
  // IRunLoop::unregisterTimer: kResultOk also when nothing matched, and after close.
  vst3::abi::tresult unregister_timer(vst3::abi::ITimerHandler* handler) noexcept;
  // IRunLoop::registerEventHandler (native frames): one reference per handler and
  // descriptor. Closed: kResultFalse; null handler or a negative descriptor:
  // kInvalidArgument.
  vst3::abi::tresult register_event_handler(vst3::abi::IEventHandler* handler, int fd) noexcept;
  // IRunLoop::unregisterEventHandler: drops every descriptor of the handler.
  vst3::abi::tresult unregister_event_handler(vst3::abi::IEventHandler* handler) noexcept;

  // Closes the slot for good: no size handler is called any more (it is dropped), no
  // timer or descriptor handler can be registered, and nothing registered runs.
  // Registrations stay until cleared or until the slot goes. [editor's thread]
  void close() noexcept;
  bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }
  // Releases every timer handler / every descriptor handler. [editor's thread]
  void clear_timers() noexcept;
  void clear_event_handlers() noexcept;

  // False when closed; otherwise whether a timer is registered.
  bool has_timers() noexcept;
  // The smallest registered interval (ms); none when closed or without timers.
  std::optional<std::uint64_t> min_timer_interval() noexcept;

  // Calls every registered timer once, in registration order. A timer unregistered by
  // an earlier call of the same pass is not called; one registered during the pass
  // waits for the next pass. [the editor's ui thread]
  void run_timers() noexcept;
  // The native loop's timers: calls, as run_timers does, every timer whose interval has
  // passed since it was registered or last called at `now`. [ui thread]
  void run_due_timers(Clock::time_point now) noexcept;
  // When the earliest timer falls due; none when closed or without timers.
  std::optional<Clock::time_point> next_timer_due() noexcept;

  // The descriptors the native loop waits on (one per registration); empty when closed.
  std::vector<int> event_descriptors();
  // Calls onFDIsSet(fd) of every handler registered for a descriptor in `ready`, in
  // registration order, skipping those unregistered meanwhile. [ui thread]
  void run_event_handlers(std::span<const int> ready) noexcept;

  // How many onTimer calls this slot has made (a stalled editor shows as a count that
  // stops growing). [any thread]
  std::uint64_t timer_calls() const noexcept {
    return timer_calls_.load(std::memory_order_relaxed);
  }

 private:
  struct TimerEntry {
    vst3::abi::ComPtr<vst3::abi::ITimerHandler> handler;
    const void* identity;    // the pointer as the plug-in passed it
    std::uint64_t interval;  // ms, kMinTimerInterval..kMaxTimerInterval
    Clock::time_point due;   // when the native loop calls it next
  };
  struct EventEntry {
    vst3::abi::ComPtr<vst3::abi::IEventHandler> handler;
    const void* identity;
    int fd;
  };
  template <class Pick>
  void run_timers_where(Pick&& pick) noexcept;

  std::atomic<bool> closed_{false};
  base::PoisonMutex handler_lock_;
  SizeHandler on_size_;  // guarded by handler_lock_; empty: none
  base::PoisonMutex timer_lock_;
  std::vector<TimerEntry> timers_;  // guarded by timer_lock_, in registration order
  base::PoisonMutex event_lock_;
  std::vector<EventEntry> events_;  // guarded by event_lock_, in registration order
  std::atomic<std::uint64_t> timer_calls_{0};
};

namespace detail {
class PlugFrameObject;
}

// One reference to a frame object, held by the host. Copying adds a reference; the
// last reference (the host's or the plug-in's) destroys the frame, releasing everything
// its slot still holds.
class PlugFrameRef {
 public:
  PlugFrameRef(const PlugFrameRef& other) noexcept;
  PlugFrameRef(PlugFrameRef&& other) noexcept;
  PlugFrameRef& operator=(PlugFrameRef other) noexcept;
  ~PlugFrameRef();

  // The face to hand to IPlugView::setFrame (no reference added).
  vst3::abi::IPlugFrame* frame() const noexcept;
  EditorSlot& slot() const noexcept;
  // Host and plug-in references together.
  std::int64_t reference_count() const noexcept;

 protected:
  explicit PlugFrameRef(detail::PlugFrameObject* object) noexcept : object_(object) {}

 private:
  detail::PlugFrameObject* object_;
};

// The frame of a native editor window. [ui thread]
class NativePlugFrame : public PlugFrameRef {
 public:
  // A new frame, count 1 held by the result; nothing when it cannot be allocated.
  static std::optional<NativePlugFrame> create(SizeHandler on_size);

 private:
  using PlugFrameRef::PlugFrameRef;
};

// The frame of an editor drawing into the program's frame surface. [ui thread]
class SurfacePlugFrame : public PlugFrameRef {
 public:
  // A new frame, count 1 held by the result; nothing when it cannot be allocated.
  static std::optional<SurfacePlugFrame> create(SizeHandler on_size);

 private:
  using PlugFrameRef::PlugFrameRef;
};

}  // namespace vst3host
