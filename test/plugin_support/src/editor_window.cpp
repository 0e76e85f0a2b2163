// GoogleTest and our headers before Xlib: Xlib's macros (None, Bool, Status) would
// break their declarations.
// clang-format off
#include "testing/plugin/editor_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "testing/plugin/pictures.h"
#include "testing/virtual_display.h"
#include "vst3/abi/frame_surface.h"
#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace plugin_testing {

using namespace vst3::abi;
using testing_support::FakeFrame;
using testing_support::FakeSurface;

namespace {

// The parts after the display and the parent window: an ASSERT returns here, and the
// caller still releases the view and the frame and closes the connection.
void check_attached_view(const X11EditorCase& c, Display* x, ::Window parent, IPlugView* view,
                         FakeFrame* frame) {
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);

  FakeSurface surface;
  FrameSurfaceDescriptor wrong = surface.descriptor();
  wrong.version = 2;
  EXPECT_EQ(view->attached(&wrong, kPlatformTypeFrameSurface), kInvalidArgument);
  // The host calls back into the view while it registers the editor's timer: the view
  // holds no lock then, and the second attach is refused.
  void* const parent_handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent));
  tresult reentrant = kResultOk;
  frame->on_register_timer = [&] {
    reentrant = view->attached(parent_handle, kPlatformTypeX11EmbedWindowID);
  };
  ASSERT_EQ(view->attached(parent_handle, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(reentrant, kResultFalse);
  EXPECT_FALSE(c.frame_surface_mode()) << "window mode delivers gestures at once";
  ASSERT_EQ(frame->timers.size(), 1u);
  EXPECT_EQ(frame->timers[0].second, 16u);
  ASSERT_FALSE(frame->fds.empty());
  const std::uint64_t child = c.child_window(view);
  ASSERT_NE(child, 0u);

  for (int i = 0; i < 10; ++i) frame->turn(std::chrono::milliseconds(16));
  const std::vector<std::uint32_t> shown = c.child_frame(view);
  const auto w = static_cast<std::size_t>(c.width);
  const auto h = static_cast<std::size_t>(c.height);
  ASSERT_EQ(shown.size(), w * h);

  XSync(x, False);
  XImage* image = XGetImage(x, child, 0, 0, c.width, c.height, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  std::size_t differing = 0;
  std::set<unsigned long> colours;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(w * h * 4);
  for (std::size_t row = 0; row < h; ++row)
    for (std::size_t col = 0; col < w; ++col) {
      const unsigned long got =
          XGetPixel(image, static_cast<int>(col), static_cast<int>(row)) & 0xFFFFFFul;
      colours.insert(got);
      if (got != (shown[row * w + col] & 0xFFFFFFu)) ++differing;
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(got >> 16), static_cast<std::uint8_t>(got >> 8),
                   static_cast<std::uint8_t>(got), 255});
    }
  XDestroyImage(image);
  keep_rgba_picture(c.picture, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), rgba);
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(colours.size(), c.more_colours_than) << c.colours_note;

  if (c.while_attached) {
    c.while_attached(view, *frame);
    if (::testing::Test::HasFatalFailure()) return;
  }

  // A timer the host still delivers after removed finds nothing to draw.
  ITimerHandler* late = frame->timers[0].first;
  late->addRef();
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame->timers.empty());
  EXPECT_TRUE(frame->fds.empty());
  EXPECT_GE(frame->timer_unregisters, 1u);
  EXPECT_GE(frame->fd_unregisters, 1u);
  EXPECT_EQ(c.child_window(view), 0u);
  late->onTimer();
  late->release();
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  XSync(x, False);
  ASSERT_NE(XQueryTree(x, parent, &root, &up, &children, &count), 0);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(count, 0u);
}

}  // namespace

void expect_editor_in_x11_window(const X11EditorCase& c) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  x11core::init_xlib_threads();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // The parent holds the whole child: a child window is clipped to its parent, and
  // XGetImage reads the clipped part as the parent's background.
  const auto parent_width = static_cast<unsigned>(std::max(1000, c.width));
  const auto parent_height = static_cast<unsigned>(std::max(700, c.height));
  const ::Window parent =
      XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, parent_width, parent_height, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);

  IPlugView* view = c.make_view();
  auto* frame = new FakeFrame(true);
  if (view != nullptr) {
    check_attached_view(c, x, parent, view, frame);
    view->release();
  } else {
    ADD_FAILURE() << "no view";
  }
  frame->release();
  XCloseDisplay(x);
}

}  // namespace plugin_testing
