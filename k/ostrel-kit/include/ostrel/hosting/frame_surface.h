#pragma once
// The editor loop of a plug-in whose editor the standalone program embeds through its
// frame surface: a thread of its own ("ostrel-editor") reads the surface's input, runs one
// toolkit frame, rasterizes it on the CPU and hands the pixels back. The loop reaches the
// surface only through a FrameSurfaceHost and the product's editor only through a
// FrameSurfaceApp; the view reaches the loop only through a bounded channel of runner
// messages and a shared stop flag.
//
// Pacing: a drawing editor gets one frame per 16 ms budget; an idle one draws nothing and
// wakes at least every 25 ms, sooner for a repaint deadline; every resize, scale or focus
// message forces the next frame.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/bounded_channel.h"
#include "ui/context.h"
#include "ui/input.h"
#include "ui/platform_output.h"
#include "ui/ui.h"

namespace ostrel {

struct RunnerMessage {
  enum class Kind : std::uint8_t { Resize = 0, Scale = 1, Focus = 2, Close = 3 };
  Kind kind = Kind::Close;
  std::uint32_t width = 0;   // Resize
  std::uint32_t height = 0;  // Resize
  float factor = 1.0f;       // Scale
  bool focused = false;      // Focus

  static RunnerMessage resize(std::uint32_t w, std::uint32_t h) { return {Kind::Resize, w, h}; }
  static RunnerMessage scale(float f) { return {Kind::Scale, 0, 0, f}; }
  static RunnerMessage focus(bool on) { return {Kind::Focus, 0, 0, 1.0f, on}; }
  static RunnerMessage close() { return {}; }
};

inline constexpr std::size_t kRunnerChannelCapacity = 8;

// The newest size, scale and focus the view sent, kept beside the bounded channel: a
// message that finds the channel full (the editor thread busy with a long frame) is not
// lost, since the loop takes these after draining the channel. Close stays the stop
// flag. The lock is held only to copy the three values. [any thread]
class RunnerLatest {
 public:
  void offer(const RunnerMessage& message);
  // Applies what was offered since the last take (in the order size, scale, focus) and
  // empties the slot; false when nothing was offered.
  template <class Apply>
  bool take(Apply&& apply) {
    std::optional<RunnerMessage> size, scale, focus;
    {
      const std::lock_guard lock(mutex_);
      size = std::exchange(size_, std::nullopt);
      scale = std::exchange(scale_, std::nullopt);
      focus = std::exchange(focus_, std::nullopt);
    }
    for (const auto& m : {size, scale, focus})
      if (m) apply(*m);
    return size || scale || focus;
  }

 private:
  std::mutex mutex_;
  std::optional<RunnerMessage> size_, scale_, focus_;  // under mutex_
};

// The embedding surface. [ui thread] Every call comes from the loop's thread.
class FrameSurfaceHost {
 public:
  struct Input {
    ui::RawInput raw;
    // The host stored a host setting (its language) in the context during the call.
    bool host_state = false;
  };
  virtual ~FrameSurfaceHost() = default;
  virtual Input collect_input(ui::Context& ctx) = 0;
  // 32-bit pixels, rows top to bottom, blue in the lowest byte; `pixels` holds at least
  // width x height values.
  virtual void present(std::span<const std::uint32_t> pixels, std::uint32_t width,
                       std::uint32_t height) = 0;
  // Called on every drawn frame; the host filters repeats.
  virtual void set_cursor(ui::CursorIcon icon) = 0;
  // Sleeps at most `duration`; the answer is the host's and is not used by the loop.
  virtual bool wait(std::chrono::nanoseconds duration) = 0;
  // The optional copy path: whether copied text can reach a clipboard, and the copy
  // itself (true when the text is on the clipboard). Without one, kit controls never
  // confirm a copy.
  virtual bool can_copy_text() const { return false; }
  virtual bool copy_text(std::string_view /*text*/) { return false; }
};

// The product's editor. [ui thread]
class FrameSurfaceApp {
 public:
  virtual ~FrameSurfaceApp() = default;
  // Sets up the loop's fresh context for drawing (text engine, fonts, theme), once,
  // before the first frame: a context without a text engine draws every label empty.
  virtual void prepare_context(ui::Context& ctx) = 0;
  // Prepares the editor for the frame that follows.
  virtual void sync_context(ui::Context& ctx) = 0;
  // Draws one frame (once per pass of the toolkit's frame).
  virtual void update(ui::Ui& ui) = 0;
  // A frame is needed although no input arrived. Asked once per pass of the loop.
  virtual bool needs_repaint() = 0;
  // A link the user activated, to be opened outside the editor (UTF-8).
  virtual void open_link(std::string_view link) = 0;
  // Called once, when the loop ends.
  virtual void on_exit() = 0;
};

// Where the loop reads the time: tests drive pacing without sleeping.
class EditorClock {
 public:
  virtual ~EditorClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// The loop itself: the body of the editor thread, or of a test. It takes ownership of
// its arguments, sends true on `ready` once set up (before the first frame), and returns
// after the stop flag, a Close message or a disconnected channel, having called
// app->on_exit() once. Sizes are raised to at least 1 and the scale clamped to 0.5..4.
// Without a clock it reads the steady clock.
void run_frame_surface_editor(base::Receiver<RunnerMessage> messages, base::Sender<bool> ready,
                              std::unique_ptr<FrameSurfaceHost> host,
                              std::unique_ptr<FrameSurfaceApp> app,
                              std::shared_ptr<std::atomic<bool>> stop, std::uint32_t width,
                              std::uint32_t height, float scale,
                              std::shared_ptr<EditorClock> clock = nullptr,
                              std::shared_ptr<RunnerLatest> latest = nullptr);

enum class EditorStartError : std::uint8_t {
  InvalidSize = 0,   // a side outside 1..8192 or more than 16,777,216 pixels
  InvalidScale = 1,  // not finite
  ThreadFailed = 2,  // the thread could not be started
  SetupFailed = 3,   // the thread ended before it was set up
};
std::string_view to_string(EditorStartError error);

// The view's side of a running loop.
class FrameSurfaceRunner {
 public:
  // Starts the thread `thread_name` (shortened to what the OS keeps) and returns once it
  // reported that it is set up. [ui thread]
  static std::expected<FrameSurfaceRunner, EditorStartError> start(
      std::unique_ptr<FrameSurfaceApp> app, std::unique_ptr<FrameSurfaceHost> host,
      std::uint32_t width, std::uint32_t height, float scale,
      std::string_view thread_name = "ostrel-editor");

  FrameSurfaceRunner(FrameSurfaceRunner&&) noexcept = default;
  FrameSurfaceRunner& operator=(FrameSurfaceRunner&& other) noexcept;
  ~FrameSurfaceRunner() { stop(); }

  // Sends without waiting: a Resize outside the size limits and a Scale that is not
  // finite are dropped, a Close sets the stop flag first; the newest size, scale and
  // focus also wait in a latest-value slot, so one that finds 8 messages pending still
  // reaches the editor. Nothing happens after stop. [ui thread]
  void send(RunnerMessage message);
  // Sets the stop flag, sends Close and joins the thread. [ui thread]
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  FrameSurfaceRunner() = default;
  base::Sender<RunnerMessage> messages_;
  std::shared_ptr<RunnerLatest> latest_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace ostrel
