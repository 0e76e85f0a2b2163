// The native editor window on X11: a top-level window on a connection of the editor
// thread's own. Sizes are client sizes throughout (the window manager adds its frame);
// the client size comes from ConfigureNotify, the window's end from DestroyNotify, and
// the user's close box from the WM_DELETE_WINDOW protocol.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "editor/native_editor_window.h"
#include "x11core/error_trap.h"
#include "x11core/xlib_threads.h"

namespace vst3host {

namespace {

using x11core::XErrorTrap;

// X sizes are 16-bit on the wire and servers keep windows within 32767 pixels.
constexpr std::uint32_t kLargestSide = 32767;

// Zero becomes 1, because X refuses a window without width or height, and 40,000 becomes 32,767.
unsigned int side(std::uint32_t pixels) noexcept {
  return std::clamp<std::uint32_t>(pixels, 1, kLargestSide);
}

// Format 8 makes the length a count of bytes, not characters, so the UTF-8 text goes over
// unchanged and without a terminator. An earlier value is replaced.
void set_utf8_property(Display* display, Window window, const char* name, const std::string& text) {
  const Atom property = XInternAtom(display, name, False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, property, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

}  // namespace

// Has no destructor of its own: whoever drops a State must first free the cursor and close the
// display, as open does on failure and ~NativeEditorWindow does otherwise. `window` keeps its id
// after the end, so `destroyed` must be checked before a request uses it.
struct NativeEditorWindow::State {
  Display* display = nullptr;
  Window window = 0;
  Cursor cursor = 0;
  Atom wm_protocols = 0;
  Atom wm_delete_window = 0;
  bool destroyed = false;  // by us, or DestroyNotify seen
  // Until the first such event it holds the clamped size given to open.
  ClientSize size;         // as the last ConfigureNotify reported it
};

NativeEditorWindow::NativeEditorWindow(std::unique_ptr<State> state) noexcept
    : state_(std::move(state)) {}

std::unique_ptr<NativeEditorWindow> NativeEditorWindow::open(const std::string& title,
                                                             ClientSize size) {
  // Has to come before XOpenDisplay: Xlib's thread support must be set up before a display is
  // opened.
  x11core::init_xlib_threads();
  auto s = std::make_unique<State>();
  s->display = XOpenDisplay(nullptr);
  if (s->display == nullptr) return nullptr;
  Display* d = s->display;
  {
    // X reports errors later than the failing call, and Xlib's default handler ends the process.
    // The trap takes them instead, and sync() tells whether one has come in so far.
    XErrorTrap trap(d);
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(d, screen);
    // Asks for this window's ConfigureNotify and DestroyNotify; without it pump_messages would
    // learn neither a new size nor the window's end.
    attributes.event_mask = StructureNotifyMask;
    s->cursor = XCreateFontCursor(d, XC_left_ptr);
    attributes.cursor = s->cursor;
    s->size = {side(size.width), side(size.height)};
    // Placed by the window manager: no position hint is given.
    s->window = XCreateWindow(d, RootWindow(d, screen), 0, 0, s->size.width, s->size.height, 0,
                              CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWEventMask | CWCursor, &attributes);
    // XCreateWindow hands out an id before the server has judged the request, so only this round
    // trip shows whether the window is real.
    if (trap.sync() != 0) s->window = 0;
    if (s->window != 0) {
      // XClassHint wants mutable char pointers, hence the local copy. XSetClassHint is done with
      // it on return.
      std::string name = kEditorWindowClass;
      XClassHint hint{name.data(), name.data()};
      XSetClassHint(d, s->window, &hint);
      set_utf8_property(d, s->window, "_NET_WM_NAME", title);
      set_utf8_property(d, s->window, "_NET_WM_ICON_NAME", title);
      set_utf8_property(d, s->window, "WM_NAME", title);
      s->wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
      s->wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
      // Without this protocol a window manager may answer the close box by cutting the whole
      // connection; with it, pump_messages gets a ClientMessage.
      XSetWMProtocols(d, s->window, &s->wm_delete_window, 1);
      // A window whose properties failed counts as no window. It is destroyed while the trap still
      // stands.
      if (trap.sync() != 0) {
        XDestroyWindow(d, s->window);
        s->window = 0;
      }
    }
  }
  // Outside the block on purpose: the trap works on the display and must be gone before the
  // display is closed.
  if (s->window == 0) {
    if (s->cursor != 0) XFreeCursor(d, s->cursor);
    XCloseDisplay(d);
    return nullptr;
  }
  return std::unique_ptr<NativeEditorWindow>(new NativeEditorWindow(std::move(s)));
}

// destroy() does nothing if the window has already ended. The inner block ends the trap before the
// connection closes.
NativeEditorWindow::~NativeEditorWindow() {
  destroy();
  State& s = *state_;
  {
    XErrorTrap trap(s.display);
    if (s.cursor != 0) XFreeCursor(s.display, s.cursor);
  }
  XCloseDisplay(s.display);
}

// The pointer is the id in disguise and must not be dereferenced.
void* NativeEditorWindow::parent() const noexcept {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_->window));
}

void NativeEditorWindow::show() {
  State& s = *state_;
  if (s.destroyed) return;
  // The window may have been destroyed from outside with its DestroyNotify still unread; the trap
  // takes the resulting error.
  XErrorTrap trap(s.display);
  XMapWindow(s.display, s.window);
}

bool NativeEditorWindow::exists() const noexcept {
  return !state_->destroyed;
}

void NativeEditorWindow::resize_client(ClientSize size) {
  State& s = *state_;
  if (s.destroyed) return;
  // The trap synchronises, so the ConfigureNotify of a window without a window manager
  // is already queued for this pass.
  XErrorTrap trap(s.display);
  // Only a request: `size` stays as it was until pump_messages reads the ConfigureNotify, and a
  // window manager may grant another size.
  XResizeWindow(s.display, s.window, side(size.width), side(size.height));
}

bool NativeEditorWindow::pump_messages() {
  State& s = *state_;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    switch (event.type) {
      case ClientMessage:
        // WM_PROTOCOLS messages can carry other protocols, so the first data item must match too.
        // The window still exists after the false return; ending it is up to the caller.
        if (event.xclient.window == s.window && event.xclient.message_type == s.wm_protocols &&
            event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == s.wm_delete_window)
          return false;
        break;
      case ConfigureNotify:
        // Xlib's sizes are signed; a negative one would turn into a huge unsigned number without
        // the max.
        if (event.xconfigure.window == s.window)
          s.size = {static_cast<std::uint32_t>(std::max(event.xconfigure.width, 0)),
                    static_cast<std::uint32_t>(std::max(event.xconfigure.height, 0))};
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == s.window) s.destroyed = true;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<ClientSize> NativeEditorWindow::client_size() const noexcept {
  if (state_->destroyed) return std::nullopt;
  return state_->size;
}

void NativeEditorWindow::wait(EditorSlot& slot) {
  State& s = *state_;
  using Clock = EditorSlot::Clock;
  const Clock::time_point start = Clock::now();
  Clock::duration timeout = kEditorLoopPeriod;
  // A timer due in 5.2 ms gives a 6 ms wait, one due in 40 ms gives 16, and an overdue one gives
  // 0, so that poll returns at once.
  if (auto due = slot.next_timer_due())
    timeout = std::clamp<Clock::duration>(*due - start, Clock::duration::zero(), timeout);
  // Rounded up: waking just before a timer falls due would only spin.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();

  // Requests still in Xlib's buffer would otherwise sit there while poll sleeps.
  XFlush(s.display);
  const std::vector<int> fds = slot.event_descriptors();
  std::vector<pollfd> polled;
  polled.reserve(fds.size() + 1);
  // Entry 0 is the X connection. It only ends the wait, its events being left to pump_messages, so
  // the loop below starts at 1.
  polled.push_back({ConnectionNumber(s.display), POLLIN, 0});
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  int n = poll(polled.data(), polled.size(), static_cast<int>(ms));
  if (n < 0 && errno != EINTR) n = 0;

  std::vector<int> ready;
  for (std::size_t i = 1; i < polled.size(); ++i)
    if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ready.push_back(polled[i].fd);
  slot.run_event_handlers(ready);
  // Takes a fresh time rather than `start`, since the wait and the handlers may have carried the
  // clock past a due time.
  slot.run_due_timers(Clock::now());
}

// Can be called repeatedly. The cursor and the connection stay until the destructor, so exists()
// and client_size() still work afterwards.
void NativeEditorWindow::destroy() {
  State& s = *state_;
  if (s.destroyed) return;
  s.destroyed = true;
  XErrorTrap trap(s.display);
  XDestroyWindow(s.display, s.window);
}

}  // namespace vst3host
