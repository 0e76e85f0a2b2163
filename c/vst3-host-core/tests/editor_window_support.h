#pragma once
// Native editor tests: one virtual X server per test binary process, and the test's own
// X connection to look at the editor windows the host makes.
//
// Included after GoogleTest: Xlib's macros (None, Bool, Status) would break it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "editor/native_editor_window.h"
#include "testing/virtual_display.h"
#include "x11core/error_trap.h"
#include "x11core/xlib_threads.h"

namespace vst3host::testing {

// Waits until `done` holds, at most `limit`.
// Whether a thread of this process carries `name` as the OS keeps it.
inline bool thread_named(std::string_view name) {
  const std::string wanted = base::os_thread_name(name);
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string seen;
    std::getline(comm, seen);
    if (seen == wanted) return true;
  }
  return false;
}

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class XLook {
 public:
  XLook() {
    x11core::init_xlib_threads();
    display_ = XOpenDisplay(nullptr);
  }
  ~XLook() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XLook(const XLook&) = delete;
  XLook& operator=(const XLook&) = delete;
  Display* display() const { return display_; }

  // The window's size; none once it is gone.
  std::optional<ClientSize> size(Window window) {
    x11core::XErrorTrap trap(display_);
    XWindowAttributes a{};
    const Status ok = XGetWindowAttributes(display_, window, &a);
    if (trap.sync() != 0 || ok == 0) return std::nullopt;
    return ClientSize{static_cast<std::uint32_t>(a.width), static_cast<std::uint32_t>(a.height)};
  }
  bool exists(Window window) { return size(window).has_value(); }

  std::vector<Window> children(Window window) {
    x11core::XErrorTrap trap(display_);
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(display_, window, &root, &parent, &list, &n) != 0 && list != nullptr) {
      out.assign(list, list + n);
      XFree(list);
    }
    return out;
  }

  // The top-level editor windows of the host that exist now.
  std::vector<Window> editor_windows() {
    std::vector<Window> out;
    for (Window w : children(DefaultRootWindow(display_)))
      if (wm_class(w) == kEditorWindowClass) out.push_back(w);
    return out;
  }

  std::string wm_class(Window window) {
    x11core::XErrorTrap trap(display_);
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(display_, window, &hint) != 0) {
      if (hint.res_class != nullptr) out = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    return out;
  }

  // The UTF-8 _NET_WM_NAME.
  std::string title(Window window) {
    x11core::XErrorTrap trap(display_);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display_, "UTF8_STRING", False), &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      out.assign(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
    return out;
  }

  // What the window manager sends when the user clicks the close box.
  void send_delete_window(Window window) {
    x11core::XErrorTrap trap(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &e);
  }

  void destroy(Window window) {
    x11core::XErrorTrap trap(display_);
    XDestroyWindow(display_, window);
  }

 private:
  Display* display_ = nullptr;
};

// Starts the virtual X server once per process (ctest runs every test in a process of
// its own, so each test gets a fresh server).
class XServer {
 public:
  static std::string start() {
    static std::unique_ptr<testing_support::VirtualDisplay> server;
    if (server) return {};
    auto display = testing_support::VirtualDisplay::start(1280, 1024);
    if (!display) return display.error();
    server = std::make_unique<testing_support::VirtualDisplay>(std::move(*display));
    return {};
  }
};

}  // namespace vst3host::testing
