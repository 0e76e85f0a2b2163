#pragma once
// What the editor-hosting tests share: a host run loop driven by the test thread, and a
// virtual X server with a parent window for the child windows.

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/hosting/run_loop.h"
#include "testing/virtual_display.h"
#include "x11core/xlib_threads.h"

namespace ostrel::testing {

// A poll(2) run loop: each turn waits for a registered descriptor or the next timer and
// calls what is ready, like a host's user-interface loop.
class PollRunLoop final : public HostRunLoop {
 public:
  std::int32_t register_event_handler(std::shared_ptr<RunLoopEventHandler> handler,
                                      int fd) override {
    fds_.push_back({std::move(handler), fd});
    return 0;
  }
  std::int32_t unregister_event_handler(const RunLoopEventHandler* handler) override {
    std::erase_if(fds_, [&](const Fd& f) { return f.handler.get() == handler; });
    return 0;
  }
  std::int32_t register_timer(std::shared_ptr<RunLoopTimerHandler> handler,
                              std::uint64_t period_ms) override {
    if (refuse_timers) return -1;
    const auto period = std::chrono::milliseconds(period_ms);
    timers_.push_back({std::move(handler), period, Clock::now() + period});
    return 0;
  }
  std::int32_t unregister_timer(const RunLoopTimerHandler* handler) override {
    std::erase_if(timers_, [&](const Timer& t) { return t.handler.get() == handler; });
    return 0;
  }

  void turn(std::chrono::milliseconds timeout) {
    auto wait = timeout;
    for (const Timer& t : timers_)
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::max(t.next - Clock::now(), Clock::duration::zero())));
    std::vector<pollfd> polled;
    for (const Fd& f : fds_) polled.push_back({f.fd, POLLIN, 0});
    poll(polled.data(), polled.size(), static_cast<int>(wait.count()));
    // Copies: a callback may unregister any handler, itself included.
    const auto fds = fds_;
    for (std::size_t i = 0; i < polled.size(); ++i)
      if (polled[i].revents != 0) fds[i].handler->on_fd_ready(fds[i].fd);
    const auto now = Clock::now();
    for (Timer& t : timers_)
      if (t.next <= now) t.next = now + t.period, t.due = true;
    const auto timers = timers_;
    for (const Timer& t : timers)
      if (t.due) t.handler->on_timer();
    for (Timer& t : timers_) t.due = false;
  }
  // Turns until `done` holds or `limit` passed.
  bool turn_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      turn(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::size_t event_handlers() const { return fds_.size(); }
  std::size_t timers() const { return timers_.size(); }
  bool refuse_timers = false;

 private:
  using Clock = std::chrono::steady_clock;
  struct Fd {
    std::shared_ptr<RunLoopEventHandler> handler;
    int fd;
  };
  struct Timer {
    std::shared_ptr<RunLoopTimerHandler> handler;
    std::chrono::milliseconds period;
    Clock::time_point next;
    bool due = false;
  };
  std::vector<Fd> fds_;
  std::vector<Timer> timers_;
};

// A virtual X server, the test's own connection to it and a mapped parent window.
class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = testing_support::VirtualDisplay::start(640, 480);
    ASSERT_TRUE(display) << display.error();
    server_ = std::make_unique<testing_support::VirtualDisplay>(std::move(*display));
    x11core::init_xlib_threads();
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    parent_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(x_, parent_);
    XSync(x_, False);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
  }

  // Whether `window` still exists, asked on the test's connection.
  bool window_exists(::Window window) {
    static int errors = 0;
    errors = 0;
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) {
      ++errors;
      return 0;
    });
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(x_, window, &attributes);
    XSync(x_, False);
    XSetErrorHandler(previous);
    return ok != 0 && errors == 0;
  }

  std::unique_ptr<testing_support::VirtualDisplay> server_;
  Display* x_ = nullptr;
  ::Window parent_ = 0;
  std::shared_ptr<PollRunLoop> loop_ = std::make_shared<PollRunLoop>();
};

// Runs a shell command in the background and turns `loop` until it ends (the window under
// test may have to answer it); its standard output.
std::string run_while_turning(const std::string& command, PollRunLoop& loop);

}  // namespace ostrel::testing
