#pragma once
// The editor runners of an attached plug-in view, and the drawing of one editor frame;
// every product's view runs its editor (a FrameSurfaceApp) through them.
//
// Window mode (an X11 parent): the editor runs on the host's ui thread in the kit's
// native child window, driven by a 16 ms timer of the host's run loop, whose fd
// handler also reads the window's X connection; frames are put with XPutImage.
// Frame-surface mode: the editor runs on a thread of its own in the kit's
// frame-surface loop (frame_surface.h). The view talks to either runner only through
// runner messages.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/native_child_window.h"
#include "ostrel/hosting/run_loop.h"
#include "ui/context.h"
#include "ui/input.h"
#include "ui/platform_output.h"

namespace ostrel {

inline constexpr std::chrono::nanoseconds kEditorTickPeriod{16'000'000};

// The content scale every part of the editor uses: 0.5..4, NaN as 0.5 (a clamp alone
// would pass NaN on).
float clamp_content_scale(float scale) noexcept;

struct EditorFrameResult {
  ui::CursorIcon cursor = ui::CursorIcon::default_;
  std::optional<std::chrono::steady_clock::time_point> repaint_deadline;
  // Text the frame copied, for the window's clipboard.
  std::optional<std::string> copied_text;
  // Links the frame asked to open, in order (UTF-8).
  std::vector<std::string> links;
};

// One frame at width x height pixels and `scale` (sides at least 1, the scale clamped):
// the toolkit runs with `raw` and `update` and the frame is painted into `canvas`.
// [ui thread]
EditorFrameResult draw_editor_frame(ui::Context& ctx, EditorCanvas& canvas, std::uint32_t width,
                                    std::uint32_t height, float scale, ui::RawInput raw,
                                    const std::function<void(ui::Ui&)>& update);

// The editor in a child window of an X11 parent. [ui thread]
class X11Runner {
 public:
  // Prepares a context for the app, creates the child window and starts the tick; fails when the
  // window cannot be made or the run loop refuses the timer.
  static std::expected<X11Runner, ChildWindowError> start(NativeParent parent,
                                                          std::unique_ptr<FrameSurfaceApp> app,
                                                          std::shared_ptr<HostRunLoop> run_loop,
                                                          std::uint32_t width, std::uint32_t height,
                                                          float scale);

  X11Runner(X11Runner&&) noexcept = default;
  X11Runner& operator=(X11Runner&& other) noexcept;
  ~X11Runner() { stop(); }

  // Resize, scale and focus apply at once and force the next frame; Close does nothing.
  void send(const RunnerMessage& message);
  // Destroys the child window and its timer, then tells the app the editor ended.
  void stop();
  // The child window's X11 id (0 once stopped).
  std::uint64_t window_id() const;
  // The last presented frame (tests).
  std::span<const std::uint32_t> last_frame() const;

 private:
  struct State;
  explicit X11Runner(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// None, a window runner or a frame-surface runner.
using EditorRunner = std::variant<std::monostate, X11Runner, FrameSurfaceRunner>;

// Hands the message to the runner (at once in window mode, through the channel in
// frame-surface mode). [ui thread]
void send_runner_message(EditorRunner& runner, const RunnerMessage& message);
// Stops the runner and leaves none. [ui thread]
void stop_runner(EditorRunner& runner);

}  // namespace ostrel
