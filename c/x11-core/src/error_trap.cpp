#include "x11core/error_trap.h"

#include <X11/Xlib.h>

#include <mutex>
#include <unordered_map>

namespace x11core {
namespace {

// The handler is process-wide in Xlib: one trap at a time, across all threads.
std::recursive_mutex& trap_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

struct TrapState {
  std::mutex mutex;  // guards `errors` and `previous`; taken inside the handler, never while
                     // calling Xlib
  std::unordered_map<Display*, int> errors;  // first error code per trapped connection
  std::unordered_map<Display*, int> depth;
  XErrorHandler previous = nullptr;
  int installed = 0;
};

TrapState& trap_state() {
  static TrapState state;
  return state;
}

int on_x_error(Display* display, XErrorEvent* event) {
  TrapState& s = trap_state();
  XErrorHandler forward = nullptr;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.errors.find(display);
    if (it != s.errors.end()) {
      if (it->second == 0) it->second = event->error_code;
      return 0;
    }
    forward = s.previous;
  }
  return forward != nullptr && forward != on_x_error ? forward(display, event) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  trap_mutex().lock();
  TrapState& s = trap_state();
  // No request of a trapped connection is outstanding here: every trap synchronises at
  // its end.
  {
    std::lock_guard lock(s.mutex);
    if (s.depth[display_]++ == 0) s.errors[display_] = 0;
  }
  if (s.installed++ == 0) {
    // Code on another thread (a plug-in saving and restoring the handler around its own
    // requests) can leave ours installed after our last trap ended. Ours is never
    // remembered as the one to forward to: forwarding to itself would never end.
    const XErrorHandler before = XSetErrorHandler(on_x_error);
    std::lock_guard lock(s.mutex);
    if (before != on_x_error) s.previous = before;
  }
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  TrapState& s = trap_state();
  if (--s.installed == 0) XSetErrorHandler(s.previous);
  {
    std::lock_guard lock(s.mutex);
    if (--s.depth[display_] == 0) {
      s.depth.erase(display_);
      s.errors.erase(display_);
    }
  }
  trap_mutex().unlock();
}

int XErrorTrap::sync() {
  XSync(display_, False);
  TrapState& s = trap_state();
  std::lock_guard lock(s.mutex);
  const int code = s.errors[display_];
  s.errors[display_] = 0;
  return code;
}

}  // namespace x11core
