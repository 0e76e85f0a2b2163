// The child window on X11: a window of the kit's own connection under the host's
// parent ("X11EmbedWindowID"), read through the host's run loop.
//
// Unlike the Win32 form there is no window class to register: the class counter names
// the window's WM_CLASS, and the module pin (a dlopen reference to the module that holds
// this code) is what the class registration kept on Windows. The parent cannot be tested
// for belonging to another process or thread on X11, so those checks are absent. Every
// callback runs on the owner thread, so the shared state needs no locks; only the close
// request of a drop on another thread crosses threads (an atomic flag and an eventfd).

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "base/utf8.h"
#include "hosting/child_input_queue.h"
#include "hosting/clipboard_text.h"
#include "hosting/x11_support.h"
#include "ostrel/hosting/native_child_window.h"
#include "ui/x11_cursor.h"
#include "x11core/xlib_threads.h"

namespace ostrel {

using x11::XErrorTrap;

namespace {

std::atomic<std::uint64_t> g_class_counter{0};

// How long after a press a move of the focus to the host's own toplevel counts as the
// window manager's answer to that press.
constexpr auto kClickFocusWindow = std::chrono::seconds(1);

// Keeps the module with this code loaded while a window or one of its run-loop
// registrations lives, so that a callback can never land in unmapped code. When the last
// reference goes inside a callback, or a close was handed to the owner thread, the
// reference is kept for good instead (`keep_module`): releasing it there could unmap the
// code that is still running.
struct ChildWindowClass {
  void* module = nullptr;
  std::string name;  // WM_CLASS: "OrvathChild.<procedure address>.<counter>"
  std::atomic<bool> keep_module{false};

  ~ChildWindowClass() {
    if (module && !keep_module.load()) dlclose(module);
  }
};

void handle_window_event(ChildWindowShared& s, XEvent& event);

}  // namespace

struct ChildWindowShared {
  std::shared_ptr<ChildWindowClass> window_class;
  std::chrono::steady_clock::time_point created_at;
  ChildInputQueue queue;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool zero_size = false;
  std::shared_ptr<const std::vector<std::uint32_t>> frame;
  std::uint32_t frame_width = 0;
  std::uint32_t frame_height = 0;
  std::shared_ptr<const std::function<void()>> tick;

  Display* display = nullptr;
  ::Window window = 0;
  Colormap colormap = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XIM im = nullptr;
  XIC ic = nullptr;
  x11::ClipboardAtoms atoms;
  std::bitset<256> held_keys;
  // When the last press took the focus, until the focus first moves after it.
  std::optional<std::chrono::steady_clock::time_point> click_focus_at;
  std::map<std::uint32_t, Cursor> cursors;
  Cursor blank_cursor = 0;
  std::optional<ui::CursorIcon> cursor;

  std::optional<std::string> clipboard_text;  // served while the window owns CLIPBOARD
  bool paste_in_flight = false;
  std::optional<std::expected<std::string, ChildWindowError>> paste_reply;

  std::shared_ptr<HostRunLoop> run_loop;
  std::shared_ptr<RunLoopEventHandler> events;
  std::shared_ptr<RunLoopTimerHandler> timer;
  int wake_fd = -1;
  std::atomic<int> in_flight{0};
  std::atomic<bool> close_posted{false};
  std::atomic<bool> destroyed{false};
  bool window_gone = false;  // the server destroyed the window with its parent
};

namespace {

// One callback of the run loop: the window's state stays alive through it, and when the
// callback held the last reference the module is kept (see ChildWindowClass).
class CallbackScope {
 public:
  explicit CallbackScope(std::shared_ptr<ChildWindowShared> state) : state_(std::move(state)) {
    state_->in_flight.fetch_add(1);
  }
  ~CallbackScope() {
    state_->in_flight.fetch_sub(1);
    if (state_.use_count() == 1) state_->window_class->keep_module = true;
  }
  ChildWindowShared& operator*() const { return *state_; }

 private:
  std::shared_ptr<ChildWindowShared> state_;
};

void pump_events(ChildWindowShared& s) {
  if (s.destroyed || !s.display) return;
  XErrorTrap trap(s.display);
  for (;;) {
    while (XPending(s.display) > 0) {
      XEvent event;
      XNextEvent(s.display, &event);
      handle_window_event(s, event);
    }
    // Answers to what the events asked for (focus, grabs) may already be on their way; a
    // sync reads them into the queue, where no readable descriptor would announce them.
    trap.sync();
    if (XEventsQueued(s.display, QueuedAlready) == 0) break;
  }
}

void destroy_window(ChildWindowShared& s) {
  if (s.destroyed.exchange(true)) return;
  s.tick.reset();
  if (s.run_loop) {
    if (s.timer) s.run_loop->unregister_timer(s.timer.get());
    if (s.events) s.run_loop->unregister_event_handler(s.events.get());
  }
  // The handlers may be the only owners of the state: drop them last, by moving out.
  auto timer = std::move(s.timer);
  auto events = std::move(s.events);
  if (s.display) {
    {
      XErrorTrap trap(s.display);
      if (s.ic) XDestroyIC(s.ic);
      if (s.im) XCloseIM(s.im);
      for (auto& [shape, cursor] : s.cursors) XFreeCursor(s.display, cursor);
      if (s.blank_cursor) XFreeCursor(s.display, s.blank_cursor);
      if (s.gc) XFreeGC(s.display, s.gc);
      if (s.window && !s.window_gone) XDestroyWindow(s.display, s.window);
      if (s.colormap) XFreeColormap(s.display, s.colormap);
    }
    XCloseDisplay(s.display);
  }
  s.ic = nullptr;
  s.im = nullptr;
  s.gc = nullptr;
  s.cursors.clear();
  s.display = nullptr;
  s.window = 0;
  s.frame.reset();
  if (s.wake_fd >= 0) close(s.wake_fd);
  s.wake_fd = -1;
  s.run_loop.reset();
}

class WindowEvents final : public RunLoopEventHandler {
 public:
  explicit WindowEvents(std::shared_ptr<ChildWindowShared> state) : state_(std::move(state)) {}
  void on_fd_ready(int fd) override {
    CallbackScope scope(state_);  // `this` may go with the unregistration below
    ChildWindowShared& s = *scope;
    if (s.destroyed) return;
    if (fd == s.wake_fd) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(s.wake_fd, &count, sizeof count);
      if (s.close_posted) destroy_window(s);
      return;
    }
    pump_events(s);
  }

 private:
  std::shared_ptr<ChildWindowShared> state_;
};

class WindowTimer final : public RunLoopTimerHandler {
 public:
  explicit WindowTimer(std::shared_ptr<ChildWindowShared> state) : state_(std::move(state)) {}
  void on_timer() override {
    CallbackScope scope(state_);
    ChildWindowShared& s = *scope;
    if (s.destroyed) return;
    // A copy, so that the tick may replace or stop the timer while it runs.
    const auto tick = s.tick;
    if (tick && *tick) (*tick)();
  }

 private:
  std::shared_ptr<ChildWindowShared> state_;
};

// ---- input ----

std::optional<ui::Key> key_for_keysym(KeySym sym) {
  using ui::Key;
  if (sym >= XK_a && sym <= XK_z)
    return static_cast<Key>(static_cast<int>(Key::a) + static_cast<int>(sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z)
    return static_cast<Key>(static_cast<int>(Key::a) + static_cast<int>(sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9)
    return static_cast<Key>(static_cast<int>(Key::num0) + static_cast<int>(sym - XK_0));
  if (sym >= XK_KP_0 && sym <= XK_KP_9)
    return static_cast<Key>(static_cast<int>(Key::num0) + static_cast<int>(sym - XK_KP_0));
  // The toolkit knows F1 to F12; F13 to F24 are ignored.
  if (sym >= XK_F1 && sym <= XK_F12)
    return static_cast<Key>(static_cast<int>(Key::f1) + static_cast<int>(sym - XK_F1));
  switch (sym) {
    case XK_BackSpace:
      return Key::backspace;
    case XK_Tab:
    case XK_ISO_Left_Tab:  // Tab with Shift held
      return Key::tab;
    case XK_Return:
    case XK_KP_Enter:
      return Key::enter;
    case XK_Escape:
      return Key::escape;
    case XK_space:
      return Key::space;
    case XK_Prior:
    case XK_KP_Prior:
      return Key::page_up;
    case XK_Next:
    case XK_KP_Next:
      return Key::page_down;
    case XK_End:
    case XK_KP_End:
      return Key::end;
    case XK_Home:
    case XK_KP_Home:
      return Key::home;
    case XK_Left:
    case XK_KP_Left:
      return Key::arrow_left;
    case XK_Up:
    case XK_KP_Up:
      return Key::arrow_up;
    case XK_Right:
    case XK_KP_Right:
      return Key::arrow_right;
    case XK_Down:
    case XK_KP_Down:
      return Key::arrow_down;
    case XK_Insert:
    case XK_KP_Insert:
      return Key::insert;
    case XK_Delete:
    case XK_KP_Delete:
      return Key::delete_;
    case XK_KP_Subtract:
    case XK_minus:
      return Key::minus;
    case XK_KP_Decimal:
    case XK_period:
      return Key::period;
    case XK_KP_Divide:
    case XK_slash:
      return Key::slash;
    case XK_semicolon:
      return Key::semicolon;
    case XK_equal:
      return Key::equals;
    case XK_comma:
      return Key::comma;
    case XK_grave:
      return Key::backtick;
    case XK_bracketleft:
      return Key::open_bracket;
    case XK_backslash:
      return Key::backslash;
    case XK_bracketright:
      return Key::close_bracket;
    case XK_apostrophe:
      return Key::quote;
    default:
      return std::nullopt;
  }
}

ui::Modifiers modifiers_of_state(unsigned state) {
  ui::Modifiers m;
  m.shift = (state & ShiftMask) != 0;
  m.ctrl = (state & ControlMask) != 0;
  m.alt = (state & Mod1Mask) != 0;
  m.command = m.ctrl;
  return m;
}

// The event's state holds the modifiers from before the event: a modifier key's own
// press or release is applied here.
ui::Modifiers modifiers_after_key(unsigned state, KeySym sym, bool pressed) {
  ui::Modifiers m = modifiers_of_state(state);
  switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R:
      m.shift = pressed;
      break;
    case XK_Control_L:
    case XK_Control_R:
      m.ctrl = pressed;
      break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      m.alt = pressed;
      break;
    default:
      break;
  }
  m.command = m.ctrl;
  return m;
}

void queue_text(ChildWindowShared& s, std::string_view bytes) {
  const std::string text = base::utf8_lossy(bytes);
  if (const auto cps = base::decode_utf8(text))
    for (char32_t cp : *cps) s.queue.character(cp);
}

void on_key(ChildWindowShared& s, XKeyEvent& e, bool pressed) {
  const KeySym base_sym = XLookupKeysym(&e, 0);
  s.queue.set_modifiers(modifiers_after_key(e.state, base_sym, pressed));
  // Keypad keys follow Num Lock (a digit or the navigation key); every other key is
  // named by its unshifted symbol, as a virtual key would be.
  KeySym sym = base_sym;
  if (IsKeypadKey(base_sym) || IsPrivateKeypadKey(base_sym)) {
    char ignored[8];
    XLookupString(&e, ignored, sizeof ignored, &sym, nullptr);
  }
  const unsigned code = e.keycode & 0xFF;
  // Detectable auto-repeat sends repeated presses without releases in between.
  const bool repeat = pressed && s.held_keys.test(code);
  s.held_keys.set(code, pressed);
  if (const auto key = key_for_keysym(sym)) s.queue.key(*key, pressed, repeat);
  if (!pressed) return;

  std::string bytes(64, '\0');
  if (s.ic) {
    Status status = 0;
    KeySym ignored = NoSymbol;
    int n = Xutf8LookupString(s.ic, &e, bytes.data(), static_cast<int>(bytes.size()), &ignored,
                              &status);
    if (status == XBufferOverflow) {
      bytes.assign(static_cast<std::size_t>(n) + 1, '\0');
      n = Xutf8LookupString(s.ic, &e, bytes.data(), static_cast<int>(bytes.size()), &ignored,
                            &status);
    }
    if ((status == XLookupChars || status == XLookupBoth) && n > 0)
      queue_text(s, std::string_view(bytes.data(), static_cast<std::size_t>(n)));
    return;
  }
  // Without an input method: the Latin-1 text of the key.
  const int n = XLookupString(&e, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  for (int i = 0; i < n; ++i) s.queue.character(static_cast<unsigned char>(bytes[i]));
}

// The window's ancestor just below the root: the host's toplevel, or the window
// manager's frame around it.
::Window top_of(Display* display, ::Window window) {
  for (int depth = 0; window != 0 && depth < 64; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    if (children) XFree(children);
    if (parent == root) return window;
    window = parent;
  }
  return 0;
}

// The focus is on another window of the toplevel that holds this one (the host's own
// window, or the focus proxy its toolkit keeps).
bool focus_elsewhere_in_toplevel(ChildWindowShared& s) {
  ::Window now = 0;
  int revert = 0;
  XGetInputFocus(s.display, &now, &revert);
  if (now == s.window || now == None || now == PointerRoot) return false;
  const ::Window top = top_of(s.display, s.window);
  return top != 0 && top_of(s.display, now) == top;
}

// A click-to-focus window manager answers a press in the window by activating the host's
// toplevel, which then focuses itself (or its focus proxy) at a time stamp of the window
// manager's that may be later than the press's, so its request wins over the one the
// press made. The keys after the click would then reach the host's shortcuts instead of
// the editor. Focus moving within the same toplevel soon after a press here is that
// activation, and is taken back once; focus given to any other window is left there.
bool took_back_click_focus(ChildWindowShared& s) {
  if (!s.click_focus_at) return false;
  const bool recent = std::chrono::steady_clock::now() - *s.click_focus_at < kClickFocusWindow;
  s.click_focus_at.reset();
  if (!recent || !focus_elsewhere_in_toplevel(s)) return false;
  XSetInputFocus(s.display, s.window, RevertToParent, CurrentTime);
  return true;
}

void on_button(ChildWindowShared& s, XButtonEvent& e, bool pressed) {
  s.queue.set_modifiers(modifiers_of_state(e.state));
  const ui::Vec2 pos{static_cast<float>(e.x), static_cast<float>(e.y)};
  // Buttons 4 to 7 are wheel notches: up, down, left, right.
  if (e.button >= 4 && e.button <= 7) {
    if (!pressed) return;
    const ui::Vec2 lines = e.button == 4   ? ui::Vec2{0.0f, 1.0f}
                           : e.button == 5 ? ui::Vec2{0.0f, -1.0f}
                           : e.button == 6 ? ui::Vec2{1.0f, 0.0f}
                                           : ui::Vec2{-1.0f, 0.0f};
    s.queue.wheel(pos, lines);
    return;
  }
  ui::PointerButton button;
  switch (e.button) {
    case Button1:
      button = ui::PointerButton::primary;
      break;
    case Button2:
      button = ui::PointerButton::middle;
      break;
    case Button3:
      button = ui::PointerButton::secondary;
      break;
    case 8:
      button = ui::PointerButton::extra1;
      break;
    case 9:
      button = ui::PointerButton::extra2;
      break;
    default:
      return;
  }
  if (pressed) {
    s.click_focus_at = std::chrono::steady_clock::now();
    XSetInputFocus(s.display, s.window, RevertToParent, e.time);
    XGrabPointer(s.display, s.window, False,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, e.time);
  }
  s.queue.button(pos, button, pressed);
  if (!s.queue.any_button_held()) XUngrabPointer(s.display, e.time);
  // The press's request loses to a toplevel that took the focus at a later time stamp
  // before it arrived; the release asks once more.
  if (!pressed && s.click_focus_at && focus_elsewhere_in_toplevel(s))
    XSetInputFocus(s.display, s.window, RevertToParent, CurrentTime);
}

void on_focus(ChildWindowShared& s, const XFocusChangeEvent& e, bool focused) {
  // Keyboard grabs (menus of other clients) and pointer-root focus do not move the focus
  // away from the window for good.
  if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyPointer) return;
  if (!focused && took_back_click_focus(s)) return;  // the focus comes straight back
  if (s.ic) {
    if (focused)
      XSetICFocus(s.ic);
    else
      XUnsetICFocus(s.ic);
  }
  if (!focused) s.held_keys.reset();
  // A click-to-focus window manager focuses the host's window a moment after a press in
  // this one; the press's pointer grab still brings the release, so a drag survives that.
  if (!focused && s.queue.any_button_held()) {
    s.queue.focus_lost_keeping_buttons();
    return;
  }
  s.queue.focus(focused);
}

// ---- clipboard ----

void on_paste_reply(ChildWindowShared& s, const XSelectionEvent& e) {
  using Kind = ChildWindowError::Kind;
  if (e.requestor != s.window || e.selection != s.atoms.clipboard) return;
  if (!s.paste_in_flight) {
    // A reply that came after its deadline.
    if (e.property != None) XDeleteProperty(s.display, s.window, e.property);
    return;
  }
  s.paste_in_flight = false;
  if (e.property == None) {
    s.paste_reply = std::unexpected(ChildWindowError::of(Kind::ClipboardUnavailable));
    return;
  }
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // One byte more than the largest accepted text tells a larger one apart.
  const long longs = static_cast<long>((kClipboardMaxBytes + 3) / 4);
  const int rc = XGetWindowProperty(s.display, s.window, e.property, 0, longs, False,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
  XDeleteProperty(s.display, s.window, e.property);
  if (rc != Success) {
    s.paste_reply = std::unexpected(ChildWindowError::of(Kind::ClipboardUnavailable));
    return;
  }
  if (type == s.atoms.incr || after > 0 || (format == 8 && items >= kClipboardMaxBytes)) {
    s.paste_reply = std::unexpected(ChildWindowError::of(Kind::ClipboardTooLarge));
  } else if (type != s.atoms.utf8_string || format != 8 || !data) {
    s.paste_reply = std::unexpected(ChildWindowError::of(Kind::ClipboardUnavailable));
  } else {
    s.paste_reply = clipboard_text_from_utf8(
        std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(items)));
  }
  if (data) XFree(data);
}

// ---- painting ----

void paint(ChildWindowShared& s) {
  if (s.destroyed || s.window_gone || !s.window) return;
  const unsigned width = std::max<std::uint32_t>(s.width, 1);
  const unsigned height = std::max<std::uint32_t>(s.height, 1);
  unsigned fw = 0;
  unsigned fh = 0;
  if (s.frame) {
    fw = std::min<unsigned>(s.frame_width, width);
    fh = std::min<unsigned>(s.frame_height, height);
    XImage image{};
    image.width = static_cast<int>(s.frame_width);
    image.height = static_cast<int>(s.frame_height);
    image.format = ZPixmap;
    image.data = const_cast<char*>(reinterpret_cast<const char*>(s.frame->data()));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = s.depth;
    image.bytes_per_line = static_cast<int>(s.frame_width * 4);
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    if (XInitImage(&image)) XPutImage(s.display, s.window, s.gc, &image, 0, 0, 0, 0, fw, fh);
  }
  // The frame is shown 1:1; what it does not cover is black.
  if (fw < width)
    XFillRectangle(s.display, s.window, s.gc, static_cast<int>(fw), 0, width - fw, height);
  if (fh < height && fw > 0)
    XFillRectangle(s.display, s.window, s.gc, 0, static_cast<int>(fh), fw, height - fh);
  XFlush(s.display);
}

void handle_window_event(ChildWindowShared& s, XEvent& event) {
  if (XFilterEvent(&event, None)) return;  // the input method took it
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) paint(s);
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == s.window && !s.zero_size) {
        const auto w = static_cast<std::uint64_t>(std::max(event.xconfigure.width, 0));
        const auto h = static_cast<std::uint64_t>(std::max(event.xconfigure.height, 0));
        if (child_size_within_limits(w, h)) {
          s.width = static_cast<std::uint32_t>(w);
          s.height = static_cast<std::uint32_t>(h);
        }
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == s.window) s.window_gone = true;
      break;
    case KeyPress:
      on_key(s, event.xkey, true);
      break;
    case KeyRelease:
      on_key(s, event.xkey, false);
      break;
    case ButtonPress:
      on_button(s, event.xbutton, true);
      break;
    case ButtonRelease:
      on_button(s, event.xbutton, false);
      break;
    case MotionNotify:
      s.queue.set_modifiers(modifiers_of_state(event.xmotion.state));
      s.queue.pointer_move(
          {static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)});
      break;
    case LeaveNotify:
      if (event.xcrossing.detail != NotifyInferior && event.xcrossing.mode != NotifyGrab)
        s.queue.pointer_gone();
      break;
    case FocusIn:
      on_focus(s, event.xfocus, true);
      break;
    case FocusOut:
      on_focus(s, event.xfocus, false);
      break;
    case SelectionRequest:
      x11::serve_selection_request(s.display, s.atoms, event.xselectionrequest,
                                   s.clipboard_text ? &*s.clipboard_text : nullptr);
      break;
    case SelectionClear:
      if (event.xselectionclear.selection == s.atoms.clipboard) s.clipboard_text.reset();
      break;
    case SelectionNotify:
      on_paste_reply(s, event.xselection);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    default:
      break;
  }
}

// The pin on the module that holds this code (the main program needs none).
std::expected<void*, ChildWindowError> pin_module() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&handle_window_event), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      !map)
    return std::unexpected(ChildWindowError::os_call("dladdr", errno));
  const bool main_program = !map->l_name || map->l_name[0] == '\0';
  void* handle = dlopen(main_program ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return std::unexpected(ChildWindowError::os_call("dlopen", errno));
  return handle;
}

std::string class_name(std::uint64_t counter) {
  char text[64];
  std::snprintf(
      text, sizeof text, "OrvathChild.%llx.%llu",
      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&handle_window_event)),
      static_cast<unsigned long long>(counter));
  return text;
}

}  // namespace

namespace {

constexpr long kChildEventMask = ExposureMask | StructureNotifyMask | KeyPressMask |
                                 KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                 PointerMotionMask | LeaveWindowMask | FocusChangeMask;

// Every window gets a class identity of its own; the counter never wraps.
std::expected<std::uint64_t, ChildWindowError> next_class_identity() {
  std::uint64_t counter = g_class_counter.load();
  do {
    if (counter == std::numeric_limits<std::uint64_t>::max())
      return std::unexpected(ChildWindowError::os_text(std::string(kClassIdentitiesExhausted)));
  } while (!g_class_counter.compare_exchange_weak(counter, counter + 1));
  return counter + 1;
}

// The arrow cursor, detectable auto-repeat, the clipboard atoms and the input
// method, whose filter events join the window's own.
void attach_input(ChildWindowShared& s) {
  const auto arrow = ui::x11_cursor_font_shape(ui::CursorIcon::default_);
  if (arrow) {
    const Cursor c = XCreateFontCursor(s.display, *arrow);
    s.cursors[*arrow] = c;
    XDefineCursor(s.display, s.window, c);
    s.cursor = ui::CursorIcon::default_;
  }
  Bool supported = False;
  XkbSetDetectableAutoRepeat(s.display, True, &supported);
  s.atoms = x11::ClipboardAtoms::intern(s.display);
  s.im = XOpenIM(s.display, nullptr, nullptr, nullptr);
  if (s.im)
    s.ic = XCreateIC(s.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                     s.window, XNFocusWindow, s.window, nullptr);
  if (s.ic) {
    long im_events = 0;
    XGetICValues(s.ic, XNFilterEvents, &im_events, nullptr);
    XSelectInput(s.display, s.window, kChildEventMask | im_events);
  }
}

// The window itself, under a trap that must end before a failure closes the connection.
std::optional<ChildWindowError> make_window(ChildWindowShared& s, NativeParent parent,
                                            std::uint32_t width, std::uint32_t height,
                                            std::string& name) {
  XErrorTrap trap(s.display);
  XWindowAttributes parent_attributes{};
  const Status ok =
      XGetWindowAttributes(s.display, static_cast<::Window>(parent), &parent_attributes);
  if (trap.sync() != 0 || ok == 0)
    return ChildWindowError::of(ChildWindowError::Kind::InvalidParent);
  const int screen = XScreenNumberOfScreen(parent_attributes.screen);
  XVisualInfo visual{};
  if (!XMatchVisualInfo(s.display, screen, 24, TrueColor, &visual))
    return ChildWindowError::os_call("XMatchVisualInfo", 0);
  s.visual = visual.visual;
  s.depth = visual.depth;
  s.colormap = XCreateColormap(s.display, static_cast<::Window>(parent), s.visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0;
  attributes.border_pixel = 0;
  attributes.colormap = s.colormap;
  attributes.event_mask = kChildEventMask;
  s.window = XCreateWindow(s.display, static_cast<::Window>(parent), 0, 0,
                           std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1), 0,
                           s.depth, InputOutput, s.visual,
                           CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  if (const int code = trap.sync(); code != 0 || !s.window) {
    s.window = 0;
    return ChildWindowError::os_call("XCreateWindow", code);
  }
  XClassHint hint{};
  hint.res_name = name.data();
  hint.res_class = name.data();
  XSetClassHint(s.display, s.window, &hint);
  XGCValues values{};
  values.foreground = 0;
  values.graphics_exposures = False;
  s.gc = XCreateGC(s.display, s.window, GCForeground | GCGraphicsExposures, &values);
  attach_input(s);
  XMapWindow(s.display, s.window);
  if (const int code = trap.sync(); code != 0) return ChildWindowError::os_call("XMapWindow", code);
  return std::nullopt;
}

// With a host run loop, the connection and the wake descriptor are served by it.
std::optional<ChildWindowError> join_run_loop(const std::shared_ptr<ChildWindowShared>& state,
                                              std::shared_ptr<HostRunLoop> run_loop) {
  ChildWindowShared& s = *state;
  s.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wake_fd < 0) return ChildWindowError::os_call("eventfd", errno);
  s.run_loop = run_loop;
  auto events = std::make_shared<WindowEvents>(state);
  if (const auto rc = run_loop->register_event_handler(events, ConnectionNumber(s.display));
      rc != 0)
    return ChildWindowError::os_call("register_event_handler", rc);
  s.events = events;
  if (const auto rc = run_loop->register_event_handler(events, s.wake_fd); rc != 0)
    return ChildWindowError::os_call("register_event_handler", rc);
  return std::nullopt;
}

}  // namespace

std::expected<NativeChildWindow, ChildWindowError> NativeChildWindow::create(
    NativeParent parent, std::uint32_t width, std::uint32_t height,
    std::shared_ptr<HostRunLoop> run_loop) {
  using Kind = ChildWindowError::Kind;
  if (!child_size_within_limits(width, height))
    return std::unexpected(ChildWindowError::of(Kind::InvalidSize));
  if (parent == 0) return std::unexpected(ChildWindowError::of(Kind::InvalidParent));
  const auto identity = next_class_identity();
  if (!identity) return std::unexpected(identity.error());

  auto window_class = std::make_shared<ChildWindowClass>();
  auto module = pin_module();
  if (!module) return std::unexpected(module.error());
  window_class->module = *module;
  window_class->name = class_name(*identity);

  auto state = std::make_shared<ChildWindowShared>();
  ChildWindowShared& s = *state;
  s.window_class = window_class;
  s.zero_size = width == 0 || height == 0;
  s.width = width;
  s.height = height;
  s.created_at = std::chrono::steady_clock::now();

  // A kit window may be closed on another thread than the one that opened it.
  x11core::init_xlib_threads();
  errno = 0;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) {
    s.destroyed = true;
    return std::unexpected(ChildWindowError::os_call("XOpenDisplay", errno));
  }
  // From here on destroy_window releases whatever was made.
  std::optional<ChildWindowError> error = make_window(s, parent, width, height, window_class->name);
  if (!error && run_loop) error = join_run_loop(state, std::move(run_loop));
  if (error) {
    destroy_window(s);
    return std::unexpected(std::move(*error));
  }
  pump_events(s);
  return NativeChildWindow(std::move(state));
}

NativeChildWindow::NativeChildWindow(std::shared_ptr<ChildWindowShared> state)
    : state_(std::move(state)), owner_thread_(std::this_thread::get_id()) {}

NativeChildWindow::NativeChildWindow(NativeChildWindow&& other) noexcept
    : paste_(std::move(other.paste_)),
      state_(std::move(other.state_)),
      owner_thread_(other.owner_thread_) {}

NativeChildWindow& NativeChildWindow::operator=(NativeChildWindow&& other) noexcept {
  if (this != &other) {
    close();
    paste_ = std::move(other.paste_);
    state_ = std::move(other.state_);
    owner_thread_ = other.owner_thread_;
  }
  return *this;
}

NativeChildWindow::~NativeChildWindow() {
  close();
}

void NativeChildWindow::close() noexcept {
  if (!state_) return;
  auto state = std::move(state_);
  ChildWindowShared& s = *state;
  if (s.in_flight.load() > 0) s.window_class->keep_module = true;
  if (s.destroyed) return;
  if (std::this_thread::get_id() == owner_thread_) {
    destroy_window(s);
  } else if (s.run_loop) {
    // The owner's run loop may be inside one of the window's callbacks right now: the
    // window closes on its own thread at the loop's next turn.
    s.window_class->keep_module = true;
    s.close_posted = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(s.wake_fd, &one, sizeof one);
  } else {
    // Without a run loop nothing but this handle reaches the window's connection.
    destroy_window(s);
  }
}

std::expected<void, ChildWindowError> NativeChildWindow::check() const {
  if (std::this_thread::get_id() != owner_thread_)
    return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::WrongThread));
  if (!state_ || state_->destroyed || state_->window_gone)
    return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::WindowDestroyed));
  return {};
}

std::expected<void, ChildWindowError> NativeChildWindow::resize(std::uint32_t width,
                                                                std::uint32_t height) {
  if (auto ok = check(); !ok) return ok;
  if (!child_size_within_limits(width, height))
    return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::InvalidSize));
  ChildWindowShared& s = *state_;
  const auto old_width = s.width;
  const auto old_height = s.height;
  const bool old_zero = s.zero_size;
  s.zero_size = width == 0 || height == 0;
  s.width = width;
  s.height = height;
  int code = 0;
  {
    XErrorTrap trap(s.display);
    XResizeWindow(s.display, s.window, std::max<std::uint32_t>(width, 1),
                  std::max<std::uint32_t>(height, 1));
    code = trap.sync();
  }
  if (code != 0) {
    s.width = old_width;
    s.height = old_height;
    s.zero_size = old_zero;
    return std::unexpected(ChildWindowError::os_call("XResizeWindow", code));
  }
  pump_events(s);
  return {};
}

std::pair<std::uint32_t, std::uint32_t> NativeChildWindow::size() const {
  if (!state_) return {0, 0};
  return {state_->width, state_->height};
}

std::uint64_t NativeChildWindow::native_id() const {
  if (!state_ || state_->destroyed) return 0;
  return state_->window;
}

std::expected<ui::RawInput, ChildWindowError> NativeChildWindow::take_input(float scale) {
  using Kind = ChildWindowError::Kind;
  if (auto ok = check(); !ok) return std::unexpected(ok.error());
  ChildWindowShared& s = *state_;
  const float width = static_cast<float>(s.width);
  const float height = static_cast<float>(s.height);
  if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(32767.0f / scale) ||
      !std::isfinite(-32768.0f / scale) || !std::isfinite(width / scale) ||
      !std::isfinite(height / scale))
    return std::unexpected(ChildWindowError::of(Kind::InvalidScale));

  pump_events(s);
  if (s.destroyed || s.window_gone)
    return std::unexpected(ChildWindowError::of(Kind::WindowDestroyed));

  // Paste: one conversion request per deadline; the owner's reply arrives as an event.
  if (paste_.deadline) {
    if (s.paste_reply) {
      paste_.result = std::move(*s.paste_reply);
      s.paste_reply.reset();
      paste_.deadline.reset();
    } else if (std::chrono::steady_clock::now() >= *paste_.deadline) {
      paste_.result = std::unexpected(ChildWindowError::of(Kind::ClipboardUnavailable));
      paste_.deadline.reset();
      s.paste_in_flight = false;
    } else if (!s.paste_in_flight) {
      XErrorTrap trap(s.display);
      if (XGetSelectionOwner(s.display, s.atoms.clipboard) == None) {
        paste_.result = std::unexpected(ChildWindowError::of(Kind::ClipboardUnavailable));
        paste_.deadline.reset();
      } else {
        XConvertSelection(s.display, s.atoms.clipboard, s.atoms.utf8_string, s.atoms.paste_property,
                          s.window, CurrentTime);
        s.paste_in_flight = true;
      }
    }
  }

  ui::RawInput input;
  input.events = s.queue.take_events();
  for (ui::Event& e : input.events) {
    if (e.kind == ui::EventKind::pointer_moved || e.kind == ui::EventKind::pointer_button)
      e.pos = {e.pos.x / scale, e.pos.y / scale};
  }
  input.screen_rect = ui::Rect{{0.0f, 0.0f}, {width / scale, height / scale}};
  input.time =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - s.created_at).count();
  input.modifiers = s.queue.modifiers();
  input.focused = s.queue.focused();
  input.pixels_per_point = scale;
  return input;
}

std::expected<void, ChildWindowError> NativeChildWindow::present(
    std::span<const std::uint32_t> pixels) {
  using Kind = ChildWindowError::Kind;
  if (auto ok = check(); !ok) return ok;
  ChildWindowShared& s = *state_;
  if (!child_size_within_limits(s.width, s.height))
    return std::unexpected(ChildWindowError::of(Kind::InvalidSize));
  const std::uint64_t expected = std::uint64_t{s.width} * s.height;
  if (pixels.size() != expected)
    return std::unexpected(ChildWindowError::mismatch(expected, pixels.size()));
  if (pixels.empty()) return {};
  try {
    s.frame = std::make_shared<const std::vector<std::uint32_t>>(pixels.begin(), pixels.end());
  } catch (const std::bad_alloc&) {
    return std::unexpected(ChildWindowError::of(Kind::OutOfMemory));
  }
  s.frame_width = s.width;
  s.frame_height = s.height;
  {
    XErrorTrap trap(s.display);
    paint(s);
  }
  pump_events(s);
  return {};
}

std::expected<void, ChildWindowError> NativeChildWindow::start_timer(
    std::chrono::nanoseconds period, std::function<void()> tick) {
  if (auto ok = check(); !ok) return ok;
  const std::int64_t ms = period.count() < 0 ? 0 : period.count() / 1'000'000;
  if (ms < 1 || static_cast<std::uint64_t>(ms) > kChildMaxTimerMs)
    return std::unexpected(ChildWindowError::os_text(std::string(kInvalidTimerPeriod)));
  ChildWindowShared& s = *state_;
  if (!s.run_loop)
    return std::unexpected(ChildWindowError::os_text(std::string(kRunLoopUnavailable)));
  // The new registration first, so that a refused one leaves the running timer as it is.
  auto timer = std::make_shared<WindowTimer>(state_);
  if (const auto rc = s.run_loop->register_timer(timer, static_cast<std::uint64_t>(ms)); rc != 0)
    return std::unexpected(ChildWindowError::os_call("register_timer", rc));
  auto previous = std::move(s.timer);
  s.timer = std::move(timer);
  s.tick = std::make_shared<const std::function<void()>>(std::move(tick));
  if (previous) s.run_loop->unregister_timer(previous.get());
  return {};
}

std::expected<void, ChildWindowError> NativeChildWindow::stop_timer() {
  if (auto ok = check(); !ok) return ok;
  ChildWindowShared& s = *state_;
  s.tick.reset();
  if (auto timer = std::move(s.timer); timer && s.run_loop)
    s.run_loop->unregister_timer(timer.get());
  return {};
}

std::expected<void, ChildWindowError> NativeChildWindow::set_cursor(ui::CursorIcon icon) {
  if (auto ok = check(); !ok) return ok;
  ChildWindowShared& s = *state_;
  if (s.cursor == icon) return {};
  XErrorTrap trap(s.display);
  Cursor cursor = 0;
  if (const auto shape = ui::x11_cursor_font_shape(icon)) {
    auto it = s.cursors.find(*shape);
    if (it == s.cursors.end())
      it = s.cursors.emplace(*shape, XCreateFontCursor(s.display, *shape)).first;
    cursor = it->second;
  } else {
    // No shape: the pointer is hidden behind an empty cursor.
    if (!s.blank_cursor) {
      const char empty = 0;
      const Pixmap pixmap = XCreateBitmapFromData(s.display, s.window, &empty, 1, 1);
      XColor black{};
      s.blank_cursor = XCreatePixmapCursor(s.display, pixmap, pixmap, &black, &black, 0, 0);
      XFreePixmap(s.display, pixmap);
    }
    cursor = s.blank_cursor;
  }
  XDefineCursor(s.display, s.window, cursor);
  if (const int code = trap.sync(); code != 0)
    return std::unexpected(ChildWindowError::os_call("XDefineCursor", code));
  s.cursor = icon;
  return {};
}

void NativeChildWindow::request_paste(std::chrono::steady_clock::time_point deadline) {
  paste_.deadline = deadline;
}

std::optional<std::expected<std::string, ChildWindowError>> NativeChildWindow::take_paste_result() {
  auto result = std::move(paste_.result);
  paste_.result.reset();
  return result;
}

std::expected<void, ChildWindowError> NativeChildWindow::set_clipboard_text(std::string_view text) {
  using Kind = ChildWindowError::Kind;
  if (auto ok = check(); !ok) return ok;
  if (text.size() >= kClipboardMaxBytes)
    return std::unexpected(ChildWindowError::of(Kind::ClipboardTooLarge));
  ChildWindowShared& s = *state_;
  XErrorTrap trap(s.display);
  // The server's time, not that of the last input event: an owner that took the
  // clipboard since then must not make the copy fail.
  XSetSelectionOwner(s.display, s.atoms.clipboard, s.window, CurrentTime);
  if (XGetSelectionOwner(s.display, s.atoms.clipboard) != s.window)
    return std::unexpected(ChildWindowError::os_call("XSetSelectionOwner", trap.sync()));
  s.clipboard_text = base::utf8_lossy(text);
  return {};
}

}  // namespace ostrel
