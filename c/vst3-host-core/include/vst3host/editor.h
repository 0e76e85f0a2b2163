#pragma once
// A hosted plug-in's editor in a top-level window of its own, on a thread of its own:
// the fallback for a stem companion whose editor cannot be drawn inside the program's
// window. The thread owns the window and makes every call of this editor's view; the
// caller keeps an `EditorThread` that tells whether the editor is still open and closes
// it. On Linux the window is an X11 top-level window on its own connection, the view
// attaches as an X11 child ("X11EmbedWindowID") and the thread's loop also runs the
// timers and descriptor handlers the plug-in registers with the frame's run loop.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "vst3/abi/com_ptr.h"
#include "vst3/abi/plug_view.h"
#include "vst3host/host_error.h"
#include "vst3host/module_registry.h"
#include "vst3host/shared_plugin.h"

namespace vst3host {

// The editor thread's name; the OS keeps it shortened to 15 bytes
// (base::os_thread_name).
inline constexpr const char* kEditorThreadName = "vst3-host-editor-win32";

// A view obtained from a loaded plug-in, with what keeps it valid: a copy of the shared
// handle and the module. Dropping it releases the view first, then the plug-in copy,
// then the module reference. Not copyable.
class EditorViewHandle {
 public:
  EditorViewHandle(SharedPlugin plugin, vst3::abi::ComPtr<vst3::abi::IPlugView> view,
                   std::shared_ptr<SharedModule> module) noexcept;
  EditorViewHandle(EditorViewHandle&&) noexcept = default;
  EditorViewHandle& operator=(EditorViewHandle&&) = delete;
  EditorViewHandle(const EditorViewHandle&) = delete;
  ~EditorViewHandle() = default;

  vst3::abi::IPlugView* view() const noexcept { return view_.get(); }
  const SharedPlugin& plugin() const noexcept { return plugin_; }

 private:
  // Destroyed in reverse order: the view, the plug-in copy, the module.
  std::shared_ptr<SharedModule> module_;
  SharedPlugin plugin_;
  vst3::abi::ComPtr<vst3::abi::IPlugView> view_;
};

struct NativeEditorOptions {
  std::string title;   // the window title, UTF-8 ("<plug-in name> · Tamblin")
  float scale = 1.0f;  // the content scale offered to the view, clamped to 0.5..4.0
};

// What the editor thread and its owner share.
struct EditorFlags {
  std::atomic<bool> running{true};            // false once the window is gone (or never was)
  std::atomic<bool> stop{false};              // set by EditorThread::close
  std::atomic<std::uint64_t> timer_calls{0};  // the plug-in's timers called so far
};

// One open native editor: its thread, and what tells whether its window is still open.
class EditorThread {
 public:
  EditorThread(EditorThread&&) noexcept = default;
  EditorThread& operator=(EditorThread&&) = delete;
  EditorThread(const EditorThread&) = delete;
  // Closes first, then drops the flags and the plug-in copy.
  ~EditorThread();

  // False once the user closed the window, the window went away, or close ran.
  // [any thread]
  bool running() const noexcept { return flags_ && flags_->running.load(); }
  // Asks the thread to stop and joins it: within one loop pass (16 ms plus the plug-in
  // call in progress). A thread already finished is only joined; a second close does
  // nothing more. [the owner's thread]
  void close() noexcept;
  // How many of the plug-in's timers the editor's loop has called. [any thread]
  std::uint64_t timer_calls() const noexcept { return flags_ ? flags_->timer_calls.load() : 0; }
  const SharedPlugin& plugin() const noexcept { return plugin_; }

 private:
  friend std::expected<EditorThread, Vst3HostError> spawn_editor_thread(SharedPlugin,
                                                                        NativeEditorOptions);
  EditorThread(SharedPlugin plugin, std::shared_ptr<EditorFlags> flags, std::thread thread)
      : plugin_(std::move(plugin)), flags_(std::move(flags)), thread_(std::move(thread)) {}

  SharedPlugin plugin_;
  std::shared_ptr<EditorFlags> flags_;
  std::thread thread_;
};

// Starts the editor thread for `plugin` and waits, without a time-out, until it reports
// whether the view attached: a plug-in that hangs in IPlugView::attached holds the
// caller up with it. EditorUnavailable ("plugin does not provide a native editor view",
// "plugin view does not support X11EmbedWindowID", "could not create X11 host window",
// "editor thread exited before attaching", or the system's text when no thread can be
// started) or AbiCallFailed for "IPlugView::attached"; every failure leaves no window.
// [ui thread]
std::expected<EditorThread, Vst3HostError> spawn_editor_thread(SharedPlugin plugin,
                                                               NativeEditorOptions options);

}  // namespace vst3host
