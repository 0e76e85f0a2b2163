#pragma once
// The child window that hosts a plug-in editor inside a window the host owns: the view
// creates it under the host's parent, drives frames from a timer of the host's run loop,
// takes the input the window queued, and presents the rasterized pixels. The window also
// reads and owns clipboard text and closes itself safely when dropped on any thread.
//
// On Linux the parent is an X11 window id and the window talks to the X server over a
// connection of its own; its X events and timer arrive through the host's run loop.
// No X11 header here.
//
// [ui thread] Every operation must run on the thread that created the window (else
// WrongThread); dropping the handle is allowed on any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "ostrel/hosting/run_loop.h"
#include "ui/input.h"
#include "ui/platform_output.h"

namespace ostrel {

// Limits of every operation: sides up to 8192, at most 16,777,216 pixels; timer periods
// of 1 to 60,000 ms.
inline constexpr std::uint32_t kChildMaxSide = 8192;
inline constexpr std::uint64_t kChildMaxPixels = 16'777'216;
inline constexpr std::uint64_t kChildMaxTimerMs = 60'000;
// Input events the window keeps between frames before it collapses them.
inline constexpr std::size_t kChildQueueLimit = 512;
// Clipboard text of this many bytes or more, or of more UTF-16 units than the next
// constant, is refused.
inline constexpr std::size_t kClipboardMaxBytes = 65'537;
inline constexpr std::size_t kClipboardMaxUnits = 32'768;

bool child_size_within_limits(std::uint64_t width, std::uint64_t height);

struct ChildWindowError {
  enum class Kind : std::uint8_t {
    WrongThread = 0,
    InvalidParent = 1,
    InvalidSize = 2,
    InvalidScale = 3,
    FrameSizeMismatch = 4,
    Os = 5,
    WindowDestroyed = 6,
    OutOfMemory = 7,
    ClipboardTooLarge = 8,
    ClipboardUnavailable = 9,
  };
  Kind kind = Kind::Os;
  std::uint64_t expected = 0;  // FrameSizeMismatch: width x height
  std::uint64_t actual = 0;    // FrameSizeMismatch: the pixels presented
  std::string os;              // Os: "<call>: <code>" or one of the fixed texts

  static ChildWindowError of(Kind kind) { return {kind, 0, 0, {}}; }
  static ChildWindowError os_text(std::string text) { return {Kind::Os, 0, 0, std::move(text)}; }
  // "<call>: <code>", the call that failed and its decimal error code.
  static ChildWindowError os_call(std::string_view call, long code);
  static ChildWindowError mismatch(std::uint64_t expected, std::uint64_t actual) {
    return {Kind::FrameSizeMismatch, expected, actual, {}};
  }
  bool operator==(const ChildWindowError&) const = default;
};

// The error's display text.
std::string to_string(const ChildWindowError& error);

inline constexpr std::string_view kClassIdentitiesExhausted =
    "Native child class identities exhausted";
inline constexpr std::string_view kInvalidTimerPeriod = "Invalid child timer period";
inline constexpr std::string_view kRunLoopUnavailable = "host run loop unavailable";

// The host's parent window: an X11 window id on Linux.
using NativeParent = std::uint64_t;

struct ChildWindowShared;

class NativeChildWindow {
 public:
  // A child of `parent` of width x height pixels (each side at least 1 on screen; a
  // stored 0 keeps the window 1 pixel wide in that direction). Without a run loop the
  // window still works, but timers cannot start and X events are only read by
  // take_input.
  static std::expected<NativeChildWindow, ChildWindowError> create(
      NativeParent parent, std::uint32_t width, std::uint32_t height,
      std::shared_ptr<HostRunLoop> run_loop);

  NativeChildWindow(NativeChildWindow&& other) noexcept;
  NativeChildWindow& operator=(NativeChildWindow&& other) noexcept;
  NativeChildWindow(const NativeChildWindow&) = delete;
  NativeChildWindow& operator=(const NativeChildWindow&) = delete;
  // Closes the window: at once on the owner thread, otherwise at the owner's next turn
  // of the run loop. [any thread]
  ~NativeChildWindow();

  std::expected<void, ChildWindowError> resize(std::uint32_t width, std::uint32_t height);
  // The stored size (a requested 0 stays 0). Nothing after the window was destroyed.
  std::pair<std::uint32_t, std::uint32_t> size() const;
  // The toolkit input of one frame, positions in points at `pixels_per_point`.
  std::expected<ui::RawInput, ChildWindowError> take_input(float pixels_per_point);
  // Shows width x height 32-bit pixels, rows top to bottom, blue in the lowest byte; the
  // frame is shown 1:1 from the top left and the rest of the window is black.
  std::expected<void, ChildWindowError> present(std::span<const std::uint32_t> pixels);
  // Runs `tick` every period on the host's run loop, replacing a previous tick.
  std::expected<void, ChildWindowError> start_timer(std::chrono::nanoseconds period,
                                                    std::function<void()> tick);
  std::expected<void, ChildWindowError> stop_timer();
  // The pointer shape over the window.
  std::expected<void, ChildWindowError> set_cursor(ui::CursorIcon icon);

  // Paste: the next take_input (and those after it, until the deadline) reads the
  // clipboard's text; the result waits here until taken.
  void request_paste(std::chrono::steady_clock::time_point deadline);
  std::optional<std::expected<std::string, ChildWindowError>> take_paste_result();
  // Copy: the window owns the clipboard and serves `text` to other programs until
  // another owner takes over or the window closes.
  std::expected<void, ChildWindowError> set_clipboard_text(std::string_view text);

  // The window's own X11 id (0 once destroyed), for tests and embedding checks.
  std::uint64_t native_id() const;

 private:
  explicit NativeChildWindow(std::shared_ptr<ChildWindowShared> state);
  std::expected<void, ChildWindowError> check() const;
  void close() noexcept;

  struct Paste {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::optional<std::expected<std::string, ChildWindowError>> result;
  };
  Paste paste_;
  std::shared_ptr<ChildWindowShared> state_;
  std::thread::id owner_thread_;
};

}  // namespace ostrel
