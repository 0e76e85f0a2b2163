// The editor view in window mode on a virtual X server: a test host with a parent
// window and a run loop attaches the view, turns its loop, reads the child window's
// pixels back and removes the view again.

// GoogleTest and our headers before Xlib: Xlib's macros (None, Bool, Status) would
// break their declarations.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "editor_fakes.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "shell/editor/embedded/plugin_view.h"
#include "testing/virtual_display.h"
#include "view_fakes.h"
#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace tamblin::editor {
namespace {

using namespace vst3::abi;
using testing::FakeFrame;

TEST(editor_x11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  x11core::init_xlib_threads();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const ::Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1000, 700, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);

  testing::ConfigHome home;
  PluginEngineServices services;
  services.start_worker = false;
  auto link =
      std::make_shared<EditorHostLink>(make_plugin_engine(kPluginStartRate, std::move(services)),
                                       std::make_shared<plugin::HandlerSlot>());
  install_editor_constructor();
  IPlugView* view = create_plugin_view(link);
  auto* object = PluginView::from_face<0>(view);
  auto* frame = new FakeFrame(true);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                           kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_FALSE(link->frame_surface_mode());
  ASSERT_EQ(frame->timers.size(), 1u);
  EXPECT_EQ(frame->timers[0].second, 16u);
  EXPECT_FALSE(frame->fds.empty());
  const std::uint64_t child = object->child_window();
  ASSERT_NE(child, 0u);

  for (int i = 0; i < 10; ++i) frame->turn(std::chrono::milliseconds(16));
  const std::vector<std::uint32_t> shown = object->child_frame();
  ASSERT_EQ(shown.size(), 980u * 640u);

  XSync(x, False);
  XImage* image = XGetImage(x, child, 0, 0, 980, 640, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  std::size_t differing = 0;
  std::set<unsigned long> colours;
  for (int row = 0; row < 640; ++row)
    for (int col = 0; col < 980; ++col) {
      const unsigned long got = XGetPixel(image, col, row) & 0xFFFFFFul;
      colours.insert(got);
      if (got != (shown[std::size_t(row) * 980 + col] & 0xFFFFFFu)) ++differing;
    }
  XDestroyImage(image);
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(colours.size(), 2u);

  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame->timers.empty());
  EXPECT_TRUE(frame->fds.empty());
  EXPECT_GE(frame->timer_unregisters, 1u);
  EXPECT_GE(frame->fd_unregisters, 1u);
  EXPECT_EQ(object->child_window(), 0u);
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  XSync(x, False);
  ASSERT_NE(XQueryTree(x, parent, &root, &up, &children, &count), 0);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(count, 0u);

  view->release();
  frame->release();
  XCloseDisplay(x);
}

}  // namespace
}  // namespace tamblin::editor
