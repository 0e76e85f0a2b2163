#include "hosting/x11_support.h"

#include <X11/Xatom.h>

#include <mutex>
#include <unordered_map>

namespace ostrel::x11 {
namespace {

// The handler is process-wide in Xlib: one trap at a time, across all kit threads.
std::recursive_mutex& trap_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

struct TrapState {
  std::mutex mutex;  // guards `errors`; taken inside the handler, never while calling Xlib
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
  return forward ? forward(display, event) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  trap_mutex().lock();
  TrapState& s = trap_state();
  // No request of a kit connection is outstanding here: every trap synchronises at its end.
  {
    std::lock_guard lock(s.mutex);
    if (s.depth[display_]++ == 0) s.errors[display_] = 0;
  }
  if (s.installed++ == 0) s.previous = XSetErrorHandler(on_x_error);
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

ClipboardAtoms ClipboardAtoms::intern(Display* display) {
  ClipboardAtoms a;
  a.clipboard = XInternAtom(display, "CLIPBOARD", False);
  a.utf8_string = XInternAtom(display, "UTF8_STRING", False);
  a.targets = XInternAtom(display, "TARGETS", False);
  a.incr = XInternAtom(display, "INCR", False);
  a.paste_property = XInternAtom(display, "OSTREL_PASTE", False);
  return a;
}

void serve_selection_request(Display* display, const ClipboardAtoms& atoms,
                             const XSelectionRequestEvent& request, const std::string* text) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Clients of the old protocol leave the property out: the target names it then.
  const Atom property = request.property == None ? request.target : request.property;
  if (text && request.selection == atoms.clipboard) {
    if (request.target == atoms.targets) {
      const Atom list[] = {atoms.targets, atoms.utf8_string};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 2);
      reply.property = property;
    } else if (request.target == atoms.utf8_string) {
      XChangeProperty(display, request.requestor, property, atoms.utf8_string, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()),
                      static_cast<int>(text->size()));
      reply.property = property;
    }
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

}  // namespace ostrel::x11
