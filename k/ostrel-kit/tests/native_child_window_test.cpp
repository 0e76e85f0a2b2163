// The editor's child window under a virtual X server, inside a parent window of the
// test's own connection, with a run loop the test turns.

// clang-format off
// The kit's headers before Xlib's macros (None, Bool) can reach them.
#include "ostrel/components/text_field.h"
#include "ostrel/hosting/editor_runners.h"
#include "hosting_support.h"  // GoogleTest before Xlib
// clang-format on

#include "ostrel/hosting/native_child_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "ostrel/hosting/clipboard.h"
#include "support/fixed_font.h"

namespace ostrel {
namespace {

using Kind = ChildWindowError::Kind;
using std::chrono::milliseconds;

class ChildWindowTest : public testing::XServerTest {
 protected:
  NativeChildWindow make(std::uint32_t w, std::uint32_t h, bool with_loop = true) {
    auto window = NativeChildWindow::create(parent_, w, h, with_loop ? loop_ : nullptr);
    EXPECT_TRUE(window) << (window ? "" : to_string(window.error()));
    return std::move(*window);
  }

  std::pair<int, int> on_screen_size(::Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, window, &a);
    return {a.width, a.height};
  }

  // Sends `event` to the child as the server would deliver it.
  void send(::Window child, XEvent event) {
    event.xany.window = child;
    event.xany.display = x_;
    XSendEvent(x_, child, False, NoEventMask, &event);
  }
  XEvent pointer_event(int type, int x, int y, unsigned button = 0, unsigned state = 0) {
    XEvent e{};
    e.type = type;
    if (type == MotionNotify) {
      e.xmotion.x = x;
      e.xmotion.y = y;
      e.xmotion.state = state;
    } else {
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = button;
      e.xbutton.state = state;
    }
    return e;
  }
  XEvent key_event(int type, KeySym sym, unsigned state = 0) {
    XEvent e{};
    e.type = type;
    e.xkey.keycode = XKeysymToKeycode(x_, sym);
    e.xkey.state = state;
    e.xkey.root = DefaultRootWindow(x_);
    e.xkey.same_screen = True;
    return e;
  }

  // The server's time now, read from a property change on a window of the test's own.
  Time server_time() {
    if (stamp_ == 0) {
      stamp_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
      XSelectInput(x_, stamp_, PropertyChangeMask);
    }
    const Atom name = XInternAtom(x_, "ORVATH_TEST_STAMP", False);
    XChangeProperty(x_, stamp_, name, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent e{};
    XWindowEvent(x_, stamp_, PropertyChangeMask, &e);
    return e.xproperty.time;
  }
  ::Window stamp_ = 0;

  // The input of the next frame once the events sent so far have arrived.
  ui::RawInput input_after_sync(NativeChildWindow& window, float scale = 1.0f) {
    XSync(x_, False);
    auto input = window.take_input(scale);
    EXPECT_TRUE(input);
    return input ? *input : ui::RawInput{};
  }

  std::expected<std::string, ChildWindowError> paste(NativeChildWindow& window) {
    window.request_paste(std::chrono::steady_clock::now() + std::chrono::seconds(3));
    std::optional<std::expected<std::string, ChildWindowError>> result;
    loop_->turn_until([&] {
      EXPECT_TRUE(window.take_input(1.0f));
      result = window.take_paste_result();
      return result.has_value();
    });
    if (!result) return std::unexpected(ChildWindowError::of(Kind::WindowDestroyed));
    return *result;
  }

  // Puts the output of `producer` on the clipboard through xclip, which stays behind to
  // serve it; true once xclip owns the clipboard.
  bool xclip_owns(const std::string& producer) {
    const Atom clipboard = XInternAtom(x_, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(x_, clipboard);
    const std::string command = producer + " | xclip -selection clipboard >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    return loop_->turn_until([&] {
      const ::Window now = XGetSelectionOwner(x_, clipboard);
      return now != None && now != before;
    });
  }
};

TEST_F(ChildWindowTest, CreationRefusesUnusableParentsAndSizes) {
  struct Case {
    NativeParent parent;
    std::uint32_t width, height;
    Kind kind;
  };
  const Case cases[] = {
      {0, 10, 10, Kind::InvalidParent},
      {0x3FFFFFF, 10, 10, Kind::InvalidParent},  // no such window
      {0, 8193, 1, Kind::InvalidSize},           // sizes are checked first
      {0, 4097, 4097, Kind::InvalidSize},
  };
  for (const Case& c : cases) {
    auto window = NativeChildWindow::create(c.parent, c.width, c.height, loop_);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().kind, c.kind) << c.parent << " " << c.width << "x" << c.height;
  }
  EXPECT_TRUE(NativeChildWindow::create(parent_, 8192, 2048, loop_));
}

TEST_F(ChildWindowTest, FramesTimersAndZeroSizesKeepTheirLimits) {
  NativeChildWindow window = make(10, 10);
  EXPECT_EQ(window.present(std::vector<std::uint32_t>(99)).error(),
            ChildWindowError::mismatch(100, 99));
  EXPECT_TRUE(window.present(std::vector<std::uint32_t>(100)));

  const ChildWindowError bad_period = ChildWindowError::os_text(std::string(kInvalidTimerPeriod));
  EXPECT_EQ(window.start_timer(milliseconds(60'001), [] {}).error(), bad_period);
  EXPECT_EQ(window.start_timer(milliseconds(0), [] {}).error(), bad_period);
  EXPECT_EQ(window.start_timer(std::chrono::nanoseconds(999'999), [] {}).error(), bad_period);
  EXPECT_TRUE(window.start_timer(milliseconds(60'000), [] {}));
  EXPECT_EQ(loop_->timers(), 1u);
  // A refused registration leaves the running timer in place.
  loop_->refuse_timers = true;
  EXPECT_EQ(window.start_timer(milliseconds(16), [] {}).error().os, "register_timer: -1");
  EXPECT_EQ(loop_->timers(), 1u);

  ASSERT_TRUE(window.resize(0, 300));
  EXPECT_EQ(window.size(), (std::pair<std::uint32_t, std::uint32_t>{0, 300}));
  EXPECT_EQ(on_screen_size(window.native_id()), (std::pair<int, int>{1, 300}));
  // The server's configure notice of the 1-pixel window does not overwrite the size.
  loop_->turn(milliseconds(20));
  EXPECT_TRUE(window.take_input(1.0f));
  EXPECT_EQ(window.size(), (std::pair<std::uint32_t, std::uint32_t>{0, 300}));
  EXPECT_TRUE(window.present({}));  // nothing to show of a 0-pixel-wide frame
  EXPECT_EQ(window.resize(8193, 1).error().kind, Kind::InvalidSize);
  EXPECT_EQ(window.size(), (std::pair<std::uint32_t, std::uint32_t>{0, 300}));
}

TEST_F(ChildWindowTest, OperationsCheckThreadScaleAndRunLoop) {
  NativeChildWindow window = make(20, 10);
  std::optional<ChildWindowError> elsewhere;
  std::thread([&] { elsewhere = window.resize(5, 5).error(); }).join();
  EXPECT_EQ(elsewhere->kind, Kind::WrongThread);

  for (float scale : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity(), 1e-40f})
    EXPECT_EQ(window.take_input(scale).error().kind, Kind::InvalidScale) << scale;
  auto input = window.take_input(2.0f);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->screen_rect->max, (ui::Vec2{10.0f, 5.0f}));
  EXPECT_EQ(input->pixels_per_point, 2.0f);

  NativeChildWindow alone = make(20, 10, /*with_loop=*/false);
  EXPECT_EQ(alone.start_timer(milliseconds(16), [] {}).error(),
            ChildWindowError::os_text(std::string(kRunLoopUnavailable)));
}

TEST_F(ChildWindowTest, PresentedFrameIsWhatTheServerShowsAndTheParentListsTheChild) {
  constexpr std::uint32_t w = 64, h = 48;
  NativeChildWindow window = make(w, h);
  std::vector<std::uint32_t> frame(w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      frame[y * w + x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x + y) & 0xFF);
  ASSERT_TRUE(window.present(frame));
  const ::Window child = static_cast<::Window>(window.native_id());

  XImage* shot = XGetImage(x_, child, 0, 0, w, h, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  std::size_t differing = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      differing += (XGetPixel(shot, x, y) & 0xFFFFFF) != (frame[y * w + x] & 0xFFFFFF);
  XDestroyImage(shot);
  EXPECT_EQ(differing, 0u);

  char command[64];
  std::snprintf(command, sizeof command, "xwininfo -children -id 0x%lx", parent_);
  const std::string tree = testing::run_while_turning(command, *loop_);
  char line[128];
  std::snprintf(line, sizeof line, "0x%lx ", child);
  const auto at = tree.find(line);
  ASSERT_NE(at, std::string::npos) << tree;
  const std::string entry = tree.substr(at, tree.find('\n', at) - at);
  EXPECT_NE(entry.find("64x48+0+0"), std::string::npos) << entry;
  EXPECT_NE(entry.find("(\"OrvathChild."), std::string::npos) << entry;

  // Grown by the host, the window shows the frame 1:1 and black beside it.
  XResizeWindow(x_, child, 96, 48);
  XSync(x_, False);
  loop_->turn_until([&] { return window.size().first == 96; });
  loop_->turn(milliseconds(20));
  shot = XGetImage(x_, child, 0, 0, 96, 48, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(XGetPixel(shot, 90, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(XGetPixel(shot, 10, 10) & 0xFFFFFF, frame[10 * w + 10] & 0xFFFFFF);
  XDestroyImage(shot);
}

TEST_F(ChildWindowTest, EventsBecomeToolkitInputInPoints) {
  NativeChildWindow window = make(200, 100);
  const auto child = static_cast<::Window>(window.native_id());
  send(child, pointer_event(MotionNotify, 40, 20));
  send(child, pointer_event(ButtonPress, 40, 20, Button1, ShiftMask));
  send(child, pointer_event(ButtonRelease, 42, 22, Button1));
  send(child, pointer_event(ButtonPress, 42, 22, 4));
  send(child, pointer_event(ButtonPress, 42, 22, 7));
  send(child, key_event(KeyPress, XK_a));
  send(child, key_event(KeyPress, XK_a));  // auto-repeat: a press without a release
  send(child, key_event(KeyRelease, XK_a));
  send(child, key_event(KeyPress, XK_Return, ControlMask));
  const ui::RawInput input = input_after_sync(window, 2.0f);

  std::vector<std::string> seen;
  for (const ui::Event& e : input.events) {
    char text[96];
    switch (e.kind) {
      case ui::EventKind::pointer_moved:
        std::snprintf(text, sizeof text, "move %g,%g", e.pos.x, e.pos.y);
        break;
      case ui::EventKind::pointer_button:
        std::snprintf(text, sizeof text, "button %d %s %g,%g%s", static_cast<int>(e.button),
                      e.pressed ? "down" : "up", e.pos.x, e.pos.y,
                      e.modifiers.shift ? " shift" : "");
        break;
      case ui::EventKind::wheel:
        std::snprintf(text, sizeof text, "wheel %g,%g", e.delta.x, e.delta.y);
        break;
      case ui::EventKind::key:
        std::snprintf(text, sizeof text, "key %d %s%s%s", static_cast<int>(e.key),
                      e.pressed ? "down" : "up", e.repeat ? " repeat" : "",
                      e.modifiers.command ? " command" : "");
        break;
      case ui::EventKind::text:
        std::snprintf(text, sizeof text, "text %s", e.text.c_str());
        break;
      case ui::EventKind::pointer_gone:
        std::snprintf(text, sizeof text, "gone");
        break;
      case ui::EventKind::window_focused:
        std::snprintf(text, sizeof text, "focus %s", e.pressed ? "on" : "off");
        break;
      default:
        std::snprintf(text, sizeof text, "kind %d", static_cast<int>(e.kind));
    }
    seen.push_back(text);
  }
  const int key_a = static_cast<int>(ui::Key::a);
  const int enter = static_cast<int>(ui::Key::enter);
  const std::vector<std::string> expected = {
      "move 20,10",
      "move 20,10",
      "button 0 down 20,10 shift",
      "move 21,11",
      "button 0 up 21,11",
      "move 21,11",
      "wheel 0,1",
      "move 21,11",
      "wheel -1,0",
      "key " + std::to_string(key_a) + " down",
      "text a",
      "key " + std::to_string(key_a) + " down repeat",
      "text a",
      "key " + std::to_string(key_a) + " up",
      "key " + std::to_string(enter) + " down command",  // Ctrl+Enter types no text
      "focus on",                                        // the press took the focus
      "gone",  // the release ended the grab, and the real pointer is elsewhere
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(ChildWindowTest, AFocusLossDuringADragKeepsTheButtonUntilItsRelease) {
  NativeChildWindow window = make(200, 100);
  const auto child = static_cast<::Window>(window.native_id());
  send(child, pointer_event(ButtonPress, 10, 10, Button1));
  (void)input_after_sync(window);
  // A click-to-focus window manager gives the focus to the host's window mid-drag.
  XEvent out{};
  out.type = FocusOut;
  out.xfocus.mode = NotifyNormal;
  out.xfocus.detail = NotifyAncestor;
  send(child, out);
  send(child, pointer_event(MotionNotify, 80, 10, 0, Button1Mask));
  send(child, pointer_event(ButtonRelease, 90, 10, Button1));
  const ui::RawInput input = input_after_sync(window);
  bool focus_lost = false;
  const ui::Event* release = nullptr;
  for (const ui::Event& e : input.events) {
    if (e.kind == ui::EventKind::window_focused && !e.pressed) focus_lost = true;
    ASSERT_NE(e.kind, ui::EventKind::pointer_gone) << "the drag was cut before its release";
    if (e.kind == ui::EventKind::pointer_button) {
      release = &e;
      break;
    }
  }
  EXPECT_TRUE(focus_lost);
  ASSERT_NE(release, nullptr);
  EXPECT_FALSE(release->pressed);
  EXPECT_EQ(release->pos, (ui::Vec2{90.0f, 10.0f}));
}

TEST_F(ChildWindowTest, AClickKeepsTheFocusWhenTheHostsToplevelTakesItForThatClick) {
  // A click-to-focus window manager activates the host's toplevel for a press in the
  // child, and the toplevel focuses its focus window at the window manager's time stamp,
  // before or after the child's own request lands. The child keeps the focus for the keys
  // that follow; a window outside the host's toplevel (a dialog) keeps a focus it takes.
  enum class Host { AfterTheRelease, BeforeThePressLate, OtherToplevel };
  struct Case {
    Host host;
    bool child_keeps;
  };
  for (const Case c : {Case{Host::AfterTheRelease, true}, Case{Host::BeforeThePressLate, true},
                       Case{Host::OtherToplevel, false}}) {
    SCOPED_TRACE(static_cast<int>(c.host));
    NativeChildWindow window = make(200, 100);
    const auto child = static_cast<::Window>(window.native_id());
    // The host toplevel's focus window, and a toplevel of its own beside it.
    const ::Window proxy = XCreateSimpleWindow(x_, parent_, 0, 0, 1, 1, 0, 0, 0);
    const ::Window other = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 9, 9, 0, 0, 0);
    XMapWindow(x_, proxy);
    XMapWindow(x_, other);
    XSetInputFocus(x_, parent_, RevertToParent, CurrentTime);
    XSync(x_, False);
    (void)input_after_sync(window);
    const auto focus = [&] {
      ::Window w = 0;
      int revert = 0;
      XGetInputFocus(x_, &w, &revert);
      return w;
    };
    XEvent press = pointer_event(ButtonPress, 10, 10, Button1);
    press.xbutton.time = server_time();
    if (c.host == Host::BeforeThePressLate) {
      // Focused at a later stamp than the press's: the press's request is refused. The
      // server's clock counts milliseconds; its next tick is the event waited for.
      Time later = server_time();
      for (int i = 0; i < 2000 && later <= press.xbutton.time; ++i) {
        std::this_thread::sleep_for(milliseconds(1));
        later = server_time();
      }
      ASSERT_GT(later, press.xbutton.time);
      XSetInputFocus(x_, proxy, RevertToParent, later);
      XSync(x_, False);
    }
    send(child, press);
    (void)input_after_sync(window);
    XEvent release = pointer_event(ButtonRelease, 10, 10, Button1);
    release.xbutton.time = server_time();
    send(child, release);
    (void)input_after_sync(window);
    if (c.host != Host::BeforeThePressLate) {
      XSetInputFocus(x_, c.host == Host::OtherToplevel ? other : proxy, RevertToParent,
                     CurrentTime);
      XSync(x_, False);
      (void)input_after_sync(window);
    }
    XSync(x_, False);
    (void)input_after_sync(window);
    EXPECT_EQ(focus() == child, c.child_keeps) << std::hex << focus();
    XDestroyWindow(x_, other);
    XDestroyWindow(x_, proxy);
    XSync(x_, False);
  }
}

TEST_F(ChildWindowTest, AFullQueueCollapsesIntoReleasesPointerGoneAndFocus) {
  NativeChildWindow window = make(200, 100);
  const auto child = static_cast<::Window>(window.native_id());
  send(child, pointer_event(ButtonPress, 5, 5, Button3));
  const ui::RawInput pressed = input_after_sync(window);
  ASSERT_EQ(pressed.events.size(), 3u);  // move, press and the focus the press took
  EXPECT_TRUE(pressed.focused);
  for (int i = 0; i < 600; ++i) send(child, pointer_event(MotionNotify, i % 200, 7));
  const ui::RawInput input = input_after_sync(window);
  // The 513th move found the queue full: the held button is released where the pointer
  // last was, the pointer is gone, and the focus is reported lost and regained; the
  // moves after that follow.
  ASSERT_EQ(input.events.size(), 4u + 88u);
  EXPECT_EQ(input.events[0].kind, ui::EventKind::pointer_button);
  EXPECT_EQ(input.events[0].button, ui::PointerButton::secondary);
  EXPECT_FALSE(input.events[0].pressed);
  EXPECT_EQ(input.events[0].pos, (ui::Vec2{111.0f, 7.0f}));
  EXPECT_EQ(input.events[1].kind, ui::EventKind::pointer_gone);
  EXPECT_EQ(input.events[2].kind, ui::EventKind::window_focused);
  EXPECT_FALSE(input.events[2].pressed);
  EXPECT_EQ(input.events[3].kind, ui::EventKind::window_focused);
  EXPECT_TRUE(input.events[3].pressed);
  EXPECT_EQ(input.events[4].pos, (ui::Vec2{112.0f, 7.0f}));
}

TEST_F(ChildWindowTest, PasteReadsOtherProgramsTextWithinItsLimits) {
  NativeChildWindow window = make(20, 20);
  EXPECT_EQ(paste(window).error().kind, Kind::ClipboardUnavailable);  // nobody owns it

  ASSERT_TRUE(xclip_owns("printf 'a\\r\\nb'"));
  EXPECT_EQ(paste(window), "a\nb");
  ASSERT_TRUE(xclip_owns("head -c 70000 /dev/zero | tr '\\0' a"));
  EXPECT_EQ(paste(window).error().kind, Kind::ClipboardTooLarge);
  ASSERT_TRUE(xclip_owns("printf 'x\\377y'"));
  EXPECT_EQ(paste(window).error().kind, Kind::ClipboardUnavailable);

  // A deadline already passed gives up without asking.
  window.request_paste(std::chrono::steady_clock::now());
  ASSERT_TRUE(window.take_input(1.0f));
  EXPECT_EQ(window.take_paste_result()->error().kind, Kind::ClipboardUnavailable);
  EXPECT_FALSE(window.take_paste_result());
}

TEST_F(ChildWindowTest, CopiedTextIsServedToOtherPrograms) {
  NativeChildWindow window = make(20, 20);
  ASSERT_TRUE(window.set_clipboard_text("x"));
  EXPECT_EQ(testing::run_while_turning("xclip -o -selection clipboard", *loop_), "x");
  EXPECT_EQ(testing::run_while_turning("xclip -o -selection clipboard -t TARGETS", *loop_),
            "TARGETS\nUTF8_STRING\n");
  EXPECT_EQ(paste(window), "x");  // its own text comes back through the server
  EXPECT_EQ(window.set_clipboard_text(std::string(65'537, 'a')).error().kind,
            Kind::ClipboardTooLarge);
}

// The copy path of an editor without a window: served whenever its connection is
// readable, here through the run loop.
TEST_F(ChildWindowTest, ClipboardOwnerServesCopiedTextFromItsOwnConnection) {
  auto owner = ClipboardOwner::open();
  ASSERT_TRUE(owner) << to_string(owner.error());
  struct Serve final : RunLoopEventHandler {
    explicit Serve(ClipboardOwner& o) : owner(o) {}
    void on_fd_ready(int) override { owner.serve(); }
    ClipboardOwner& owner;
  };
  auto serve = std::make_shared<Serve>(*owner);
  loop_->register_event_handler(serve, owner->connection_fd());
  ASSERT_TRUE(owner->set_text("copied \xE2\x82\xAC"));
  EXPECT_EQ(testing::run_while_turning("xclip -o -selection clipboard", *loop_),
            "copied \xE2\x82\xAC");
  ASSERT_TRUE(owner->set_text("again"));
  EXPECT_EQ(testing::run_while_turning("xclip -o -selection clipboard", *loop_), "again");
  EXPECT_EQ(owner->set_text(std::string(65'537, 'a')).error().kind, Kind::ClipboardTooLarge);
  loop_->unregister_event_handler(serve.get());
}

TEST_F(ChildWindowTest, TimerTicksThroughTheRunLoopUntilStopped) {
  NativeChildWindow window = make(20, 20);
  int ticks = 0;
  ASSERT_TRUE(window.start_timer(milliseconds(5), [&] { ++ticks; }));
  EXPECT_TRUE(loop_->turn_until([&] { return ticks >= 2; }));
  ASSERT_TRUE(window.stop_timer());
  EXPECT_EQ(loop_->timers(), 0u);
}

TEST_F(ChildWindowTest, DroppedOnAnotherThreadItClosesAtTheOwnersNextTurn) {
  auto window = std::make_unique<NativeChildWindow>(make(20, 20));
  const auto child = static_cast<::Window>(window->native_id());
  std::thread([w = std::move(window)]() mutable { w.reset(); }).join();
  EXPECT_TRUE(window_exists(child));
  EXPECT_EQ(loop_->event_handlers(), 2u);
  loop_->turn(milliseconds(100));
  EXPECT_FALSE(window_exists(child));
  EXPECT_EQ(loop_->event_handlers(), 0u);
}

TEST_F(ChildWindowTest, AWindowTheHostDestroyedRefusesEveryOperation) {
  NativeChildWindow window = make(20, 20);
  XDestroyWindow(x_, parent_);
  XSync(x_, False);
  loop_->turn_until([&] { return !window.take_input(1.0f); });
  EXPECT_EQ(window.take_input(1.0f).error().kind, Kind::WindowDestroyed);
  EXPECT_EQ(window.present(std::vector<std::uint32_t>(400)).error().kind, Kind::WindowDestroyed);
  EXPECT_EQ(window.resize(30, 30).error().kind, Kind::WindowDestroyed);
  EXPECT_EQ(window.set_clipboard_text("x").error().kind, Kind::WindowDestroyed);
}

TEST_F(ChildWindowTest, DroppedOnItsThreadItClosesAtOnceEvenFromItsOwnTick) {
  std::optional<NativeChildWindow> window = make(20, 20);
  const auto child = static_cast<::Window>(window->native_id());
  ASSERT_TRUE(window->start_timer(milliseconds(1), [&] { window.reset(); }));
  EXPECT_TRUE(loop_->turn_until([&] { return !window.has_value(); }));
  EXPECT_FALSE(window_exists(child));
  EXPECT_EQ(loop_->event_handlers(), 0u);
  EXPECT_EQ(loop_->timers(), 0u);
}

// An editor in the runner's child window, as a host shows it: one kit text field.
struct FieldEditor {
  std::string text;
  ui::Rect box;  // where the field was drawn, in pixels at scale 1
};
class FieldApp final : public FrameSurfaceApp {
 public:
  explicit FieldApp(std::shared_ptr<FieldEditor> editor) : editor_(std::move(editor)) {}
  void prepare_context(ui::Context& ctx) override {
    ctx.set_text_layouter(ui::test::make_fixed_font());
  }
  void sync_context(ui::Context&) override {}
  void update(ui::Ui& ui) override {
    TextField field(1, editor_->text);
    editor_->box = field.show(ui).response.rect;
  }
  bool needs_repaint() override { return false; }
  void open_link(std::string_view) override {}
  void on_exit() override {}

 private:
  std::shared_ptr<FieldEditor> editor_;
};

// In a host's window the field takes Ctrl+V from another program's clipboard, and Ctrl+C
// and Ctrl+X hand its selection to other programs.
TEST_F(ChildWindowTest, TheRunnersTextFieldPastesCopiesAndCutsThroughTheClipboard) {
  auto editor = std::make_shared<FieldEditor>();
  auto runner = X11Runner::start(parent_, std::make_unique<FieldApp>(editor), loop_, 300, 80, 1.0f);
  ASSERT_TRUE(runner) << to_string(runner.error());
  const auto child = static_cast<::Window>(runner->window_id());
  // Each event reaches the child before the next frame is awaited.
  const auto deliver = [&](XEvent event) {
    send(child, event);
    XSync(x_, False);
    loop_->turn(milliseconds(40));
  };
  const auto press = [&](KeySym sym) {
    deliver(key_event(KeyPress, sym, ControlMask));
    deliver(key_event(KeyRelease, sym, ControlMask));
  };
  ASSERT_TRUE(loop_->turn_until([&] { return editor->box.width() > 0.0f; }));
  const int x = static_cast<int>(editor->box.center().x);
  const int y = static_cast<int>(editor->box.center().y);
  deliver(pointer_event(ButtonPress, x, y, Button1));
  deliver(pointer_event(ButtonRelease, x, y, Button1));

  ASSERT_TRUE(xclip_owns("printf 'Warm lead'"));
  press(XK_v);
  EXPECT_TRUE(loop_->turn_until([&] { return editor->text == "Warm lead"; })) << editor->text;

  press(XK_a);
  press(XK_c);
  EXPECT_EQ(testing::run_while_turning("xclip -o -selection clipboard", *loop_), "Warm lead");

  ASSERT_TRUE(xclip_owns("printf 'other'"));
  press(XK_a);
  press(XK_x);
  EXPECT_TRUE(loop_->turn_until([&] { return editor->text.empty(); })) << editor->text;
  EXPECT_EQ(testing::run_while_turning("xclip -o -selection clipboard", *loop_), "Warm lead");
  runner->stop();
}

}  // namespace
}  // namespace ostrel
