#pragma once
// The platform half of a native editor: the editor thread's top-level window, opened,
// pumped, resized and destroyed on that thread, and the wait between two passes of its
// loop. The thread logic around it (editor_thread.cpp) is the same on every platform.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vst3host/plug_frame.h"

namespace vst3host {

// The platform type the view is attached with, and the texts naming it.
#if defined(_WIN32)
inline constexpr const char* kNativePlatformType = "HWND";
inline constexpr const char* kPlatformTypeRefusedText = "plugin view does not support HWND";
inline constexpr const char* kNoWindowText = "could not create Win32 host window";
#else
inline constexpr const char* kNativePlatformType = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeRefusedText =
    "plugin view does not support X11EmbedWindowID";
inline constexpr const char* kNoWindowText = "could not create X11 host window";
#endif

// The window's class name (WM_CLASS on X11).
inline constexpr const char* kEditorWindowClass = "OrvathVst3HostEditor";

// Client sizes (pixels) and scales the editor thread accepts from a view.
inline constexpr std::uint32_t kDefaultEditorWidth = 960;
inline constexpr std::uint32_t kDefaultEditorHeight = 600;
inline constexpr std::uint32_t kMinEditorWidth = 320;
inline constexpr std::uint32_t kMaxEditorWidth = 3840;
inline constexpr std::uint32_t kMinEditorHeight = 200;
inline constexpr std::uint32_t kMaxEditorHeight = 2160;
inline constexpr float kMinEditorScale = 0.5f;
inline constexpr float kMaxEditorScale = 4.0f;
// The longest the loop waits between two passes.
inline constexpr std::chrono::milliseconds kEditorLoopPeriod{16};

struct ClientSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// [ui thread] Every call, from open to destruction, on the one thread.
class NativeEditorWindow {
 public:
  // A new top-level window with a client area of width × height pixels and the UTF-8
  // title, not shown yet; none when the window system refuses (no display, no window).
  static std::unique_ptr<NativeEditorWindow> open(const std::string& title, ClientSize size);
  // Destroys the window if it still exists and lets go of the window system.
  ~NativeEditorWindow();
  NativeEditorWindow(const NativeEditorWindow&) = delete;
  NativeEditorWindow& operator=(const NativeEditorWindow&) = delete;

  // What IPlugView::attached receives as the parent (on X11 the Window id itself).
  void* parent() const noexcept;
  void show();
  // False once the window was destroyed, by us or by anyone else.
  bool exists() const noexcept;
  // Gives the window a client area of width × height pixels.
  void resize_client(ClientSize size);
  // Handles every waiting message; false when the user asked to close the window (the
  // rest stays queued).
  bool pump_messages();
  // The client size the window has now; none once it is gone.
  std::optional<ClientSize> client_size() const noexcept;
  // Waits until the window system has something for this thread, a descriptor the
  // plug-in registered is ready or its next timer falls due, at most kEditorLoopPeriod;
  // then calls the ready descriptor handlers and the due timers of `slot`.
  void wait(EditorSlot& slot);
  void destroy();

 private:
  struct State;
  explicit NativeEditorWindow(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace vst3host
