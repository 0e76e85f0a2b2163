// Trapping the protocol errors of our own connections on a virtual X server, also when
// other code swaps the process-wide handler around ours.

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros.
#include <X11/Xlib.h>
#include <unistd.h>

#include <memory>

#include "testing/virtual_display.h"
#include "x11core/error_trap.h"
#include "x11core/xlib_threads.h"

namespace x11core {
namespace {

int g_forwarded = 0;
int count_error(Display*, XErrorEvent*) {
  ++g_forwarded;
  return 0;
}
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

class ErrorTrap : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = testing_support::VirtualDisplay::start(320, 240);
    ASSERT_TRUE(display) << display.error();
    server_ = std::make_unique<testing_support::VirtualDisplay>(std::move(*display));
    init_xlib_threads();
    ours_ = XOpenDisplay(nullptr);
    theirs_ = XOpenDisplay(nullptr);
    ASSERT_TRUE(ours_ && theirs_);
    g_forwarded = 0;
    XSetErrorHandler(count_error);  // stands in for the host's handler
  }
  void TearDown() override {
    if (ours_) XCloseDisplay(ours_);
    if (theirs_) XCloseDisplay(theirs_);
  }
  // A request that fails: the window does not exist.
  static void bad_request(Display* d) { XUnmapWindow(d, 0x7fffff); }

  std::unique_ptr<testing_support::VirtualDisplay> server_;
  Display* ours_ = nullptr;
  Display* theirs_ = nullptr;
};

TEST_F(ErrorTrap, KeepsOurErrorsAndPassesOthersOn) {
  {
    XErrorTrap trap(ours_);
    bad_request(ours_);
    EXPECT_EQ(trap.sync(), BadWindow);
    EXPECT_EQ(trap.sync(), 0);  // reported once
    {
      XErrorTrap nested(ours_);
      bad_request(ours_);
    }
    // The error of another connection reaches the handler that was installed.
    bad_request(theirs_);
    XSync(theirs_, False);
    EXPECT_EQ(g_forwarded, 1);
  }
  EXPECT_EQ(g_forwarded, 1);
  // After the trap the installed handler is back.
  bad_request(ours_);
  XSync(ours_, False);
  EXPECT_EQ(g_forwarded, 2);
}

TEST_F(ErrorTrap, SurvivesAHandlerRestoredAroundIt) {
  // Code that saves the handler while a trap is active elsewhere, and restores it after
  // that trap ended, leaves ours installed with no trap active.
  auto trap = std::make_unique<XErrorTrap>(ours_);
  const XErrorHandler saved = XSetErrorHandler(ignore_error);
  trap.reset();
  XSetErrorHandler(saved);
  bad_request(theirs_);
  XSync(theirs_, False);
  EXPECT_EQ(g_forwarded, 1);
  // A later trap must still forward other connections' errors to the host's handler
  // (forwarding to itself would never return: the alarm ends the test then).
  alarm(10);
  {
    XErrorTrap again(ours_);
    bad_request(theirs_);
    XSync(theirs_, False);
    bad_request(ours_);
    EXPECT_EQ(again.sync(), BadWindow);
  }
  alarm(0);
  EXPECT_EQ(g_forwarded, 2);
}

}  // namespace
}  // namespace x11core
