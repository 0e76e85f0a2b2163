#pragma once
// A hosted plug-in's editor drawn inside the program's own window: the view attaches to
// a frame-surface descriptor (vst3/abi/frame_surface.h) instead of a window handle,
// hands RGBA frames to the shared EditorSurface and reads the input the host queues
// there. The plug-in's timers run on the user-interface thread inside take_frame; the
// thread "vst3-embedded-timer" only asks the host to draw at the timers' pace. Frames
// go through two copies (into the surface and out of it); only the newest is kept.
// An editor at rest costs the host nothing: the timer thread asks for draws only for a
// while after the editor showed life (a frame, input, a size or a wake).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/editor.h"
#include "vst3host/host_error.h"
#include "vst3host/plug_frame.h"
#include "vst3host/shared_plugin.h"

namespace vst3host {

class MasterInsertSlot;

// Asks the host's user interface to draw a new frame soon. [any thread]
using RepaintCallback = std::function<void()>;

inline constexpr const char* kEmbeddedTimerThreadName = "vst3-embedded-timer";
inline constexpr std::uint32_t kDefaultEmbeddedWidth = 980;  // logical points
inline constexpr std::uint32_t kDefaultEmbeddedHeight = 620;
inline constexpr std::size_t kMaxQueuedInput = 256;
// How long after the editor's last sign of life its timers still get host draws: the
// edits a frame queued reach the plug-in at the next timer, well within it.
inline constexpr std::chrono::milliseconds kTimerActivityWindow{1000};

// One frame the host took: width × height RGBA pixels.
struct EmbeddedFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// What crosses between host and plug-in: frames, input, wake-ups, cursor, scale and the
// size the plug-in asked for. Shared by the editor, the frame's size handler, the timer
// thread and (through the descriptor's context) the plug-in. [any thread]
class EditorSurface {
 public:
  static std::shared_ptr<EditorSurface> create(float scale, RepaintCallback repaint);
  explicit EditorSurface(float scale, RepaintCallback repaint);

  // The descriptor callbacks' work (the plug-in's threads).
  void present_frame(const std::uint8_t* pixels, std::uint32_t width,
                     std::uint32_t height) noexcept;
  std::uint32_t poll_input(vst3::abi::EditorInputEvent* events, std::uint32_t capacity) noexcept;
  bool wait_input(std::uint32_t timeout_ms) noexcept;
  void set_cursor(std::uint32_t kind) noexcept { cursor_.store(kind); }

  // A descriptor whose callbacks reach this surface (context = this).
  vst3::abi::FrameSurfaceDescriptor descriptor() noexcept;

  // Queues one event: a pointer move replaces a pointer move still newest in the queue;
  // with kMaxQueuedInput queued the oldest is dropped. Sets wake. [ui thread]
  void push(const vst3::abi::EditorInputEvent& event) noexcept;
  // Sets wake and wakes one waiter.
  void wake() noexcept;
  // Closes for good: every wait answers true at once from now on.
  void close() noexcept;
  std::size_t queued() noexcept;

  // The newest frame when its serial differs from last_serial (updated then).
  std::optional<EmbeddedFrame> take(std::uint64_t& last_serial) noexcept;

  // The plug-in's resizeView: physical pixels to logical points, 360..1600 × 260..1080,
  // then a repaint request.
  void request_size(std::uint32_t width, std::uint32_t height) noexcept;
  std::pair<std::uint32_t, std::uint32_t> preferred_size() noexcept;
  void set_preferred_size(std::uint32_t width, std::uint32_t height) noexcept;

  float scale() const noexcept { return scale_.load(); }
  void set_scale(float s) noexcept { scale_.store(s); }
  std::uint32_t cursor() const noexcept { return cursor_.load(); }
  void repaint() const noexcept;
  // Whether a frame was presented, input queued, a size asked for or a wake given
  // within kTimerActivityWindow before `now`. [any thread]
  bool active_at(std::chrono::steady_clock::time_point now) const noexcept;

 private:
  RepaintCallback repaint_;

  base::PoisonMutex frame_lock_;
  std::vector<std::uint8_t> pixels_;  // guarded by frame_lock_
  std::uint64_t serial_ = 0;          // guarded by frame_lock_
  std::uint32_t width_ = 0, height_ = 0;

  // Input: a fixed ring, so queueing never allocates and never fails.
  std::mutex input_mutex_;
  std::condition_variable input_cv_;
  std::vector<vst3::abi::EditorInputEvent> ring_;  // kMaxQueuedInput, guarded
  std::size_t head_ = 0, count_ = 0;               // guarded by input_mutex_
  bool wake_ = false, closed_ = false;             // guarded by input_mutex_

  void note_activity() noexcept;

  std::atomic<std::uint32_t> cursor_{0};
  std::atomic<float> scale_;
  // steady_clock ticks of the last sign of life; a new surface counts as active.
  std::atomic<std::int64_t> last_activity_{
      std::chrono::steady_clock::now().time_since_epoch().count()};

  base::PoisonMutex size_lock_;
  std::uint32_t preferred_width_ = kDefaultEmbeddedWidth;  // guarded by size_lock_
  std::uint32_t preferred_height_ = kDefaultEmbeddedHeight;
};

// The size handler of a surface's plug frame.
SizeHandler surface_size_handler(std::shared_ptr<EditorSurface> surface);

// Stop flag and wake-up of the timer thread.
struct TimerControl {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;  // guarded by mutex
};

// Starts "vst3-embedded-timer": at the frame's smallest timer interval (100 ms without
// timers) it asks the surface for a repaint while timers are registered and the surface
// is active. It never calls the plug-in. None when no thread can be started.
std::optional<std::thread> spawn_embedded_timer(PlugFrameRef frame,
                                                std::shared_ptr<EditorSurface> surface,
                                                std::shared_ptr<TimerControl> control);

// One attached frame-surface editor. Every operation runs on the user-interface thread.
class EmbeddedEditor {
 public:
  ~EmbeddedEditor();
  EmbeddedEditor(const EmbeddedEditor&) = delete;
  EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

  std::pair<std::uint32_t, std::uint32_t> preferred_size() noexcept {
    return surface_->preferred_size();
  }
  // width × height in logical points at `scale` (clamped to 0.5..4): the view gets
  // round(max(width, 320) × s) × round(max(height, 220) × s) pixels, within
  // 320..3840 × 220..2160, and the scale.
  void resize(std::uint32_t width, std::uint32_t height, float scale) noexcept;
  // Runs the plug-in's timers once (skipped while shutdown holds the editor), then the
  // newest frame when it is newer than last_serial.
  std::optional<EmbeddedFrame> take_frame(std::uint64_t& last_serial) noexcept;
  void push_input(const vst3::abi::EditorInputEvent& event) noexcept;
  void set_focus(bool focused) noexcept;
  // Closes the surface, the frame and the timer thread, then removes and detaches the
  // view and releases its timers. Runs once.
  void shutdown() noexcept;

  bool is_open() const noexcept { return open_.load(); }
  std::uint32_t cursor_kind() const noexcept { return surface_->cursor(); }
  const std::shared_ptr<EditorSurface>& surface() const noexcept { return surface_; }
  const PlugFrameRef& frame() const noexcept { return frame_; }

 private:
  friend std::expected<std::shared_ptr<EmbeddedEditor>, Vst3HostError> attach_embedded_editor(
      SharedPlugin& plugin, float scale, RepaintCallback repaint);
  EmbeddedEditor(SharedPlugin plugin, SurfacePlugFrame frame,
                 std::shared_ptr<EditorSurface> surface, EditorViewHandle view,
                 std::unique_ptr<vst3::abi::FrameSurfaceDescriptor> descriptor);
  void repaint_if_timers() noexcept;

  SharedPlugin plugin_;
  PlugFrameRef frame_;
  std::shared_ptr<TimerControl> timer_control_ = std::make_shared<TimerControl>();
  std::shared_ptr<EditorSurface> surface_;
  base::PoisonMutex view_lock_;
  std::unique_ptr<EditorViewHandle> view_;  // guarded by view_lock_; none after shutdown
  std::mutex timer_thread_lock_;
  std::optional<std::thread> timer_thread_;  // guarded by timer_thread_lock_
  std::unique_ptr<vst3::abi::FrameSurfaceDescriptor> descriptor_;
  base::PoisonMutex open_lock_;
  std::atomic<bool> open_{true};
};

// Attaches the plug-in's view to a new surface at `scale` (clamped to 0.5..4).
// EditorUnavailable "plugin does not provide an editor view" or "plugin does not support
// in-app OrvathFrameSurface embedding"; AbiCallFailed "IPlugView::attached(embedded)".
// A failed attach leaves the view without frame and nothing registered. [ui thread]
std::expected<std::shared_ptr<EmbeddedEditor>, Vst3HostError> attach_embedded_editor(
    SharedPlugin& plugin, float scale, RepaintCallback repaint);

// The master insert's editor: nothing when the slot's editor is still open; otherwise a
// new one replaces it. [ui thread]
std::expected<void, Vst3HostError> open_master_editor(MasterInsertSlot& slot, float scale,
                                                      RepaintCallback repaint);

}  // namespace vst3host
