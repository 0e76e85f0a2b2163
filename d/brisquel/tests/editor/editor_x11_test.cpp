// The synthesizer's editor view in a host window on a virtual X server: a test host
// with a parent window and a run loop attaches the view (after a refused descriptor)
// and calls back into it from its timer registration, turns its loop, reads the
// child window's pixels back, removes the view, and ticks a timer it kept past the
// removal.

// GoogleTest and our headers before Xlib: Xlib's macros (None, Bool, Status) would
// break their declarations.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "plugin/abi/plugin_view.h"
#include "shell/editor/frame_editor.h"
#include "testing/pictures.h"
#include "testing/plug_view_fakes.h"
#include "testing/virtual_display.h"
#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace brisquel::plugin {
namespace {

using namespace vst3::abi;
using testing_support::FakeFrame;
using testing_support::FakeSurface;

// The child's pixels as a PPM picture in the build tree, to look at.
void keep_picture(XImage* image, int width, int height) {
  const auto path = testing_support::picture_path("brisquel_editor_x11.ppm");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
}

TEST(BrisquelEditorX11, TheChildShowsTheLastFrameAndRemovedTakesEverythingDown) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  x11core::init_xlib_threads();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const ::Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1000, 700, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);

  auto bridge = std::make_shared<EditorBridge>(std::make_shared<LockedEngine>(EngineParts{}),
                                               std::make_shared<HandlerSlot>());
  IPlugView* view = create_plugin_view(bridge, [](std::shared_ptr<EditorBridge> b) {
    return editor::make_drawing_editor(std::move(b), editor::draw_title_frame);
  });
  auto* object = ostrel::PluginView::from_face<0>(view);
  auto* frame = new FakeFrame(true);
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
  EXPECT_FALSE(bridge->frame_surface_mode());
  ASSERT_EQ(frame->timers.size(), 1u);
  EXPECT_EQ(frame->timers[0].second, 16u);
  EXPECT_FALSE(frame->fds.empty());
  const std::uint64_t child = object->child_window();
  ASSERT_NE(child, 0u);

  for (int i = 0; i < 10; ++i) frame->turn(std::chrono::milliseconds(16));
  const std::vector<std::uint32_t> shown = object->child_frame();
  ASSERT_EQ(shown.size(), 860u * 480u);

  XSync(x, False);
  XImage* image = XGetImage(x, child, 0, 0, 860, 480, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  std::size_t differing = 0;
  std::set<unsigned long> colours;
  for (int row = 0; row < 480; ++row)
    for (int col = 0; col < 860; ++col) {
      const unsigned long got = XGetPixel(image, col, row) & 0xFFFFFFul;
      colours.insert(got);
      if (got != (shown[std::size_t(row) * 860 + col] & 0xFFFFFFu)) ++differing;
    }
  keep_picture(image, 860, 480);
  XDestroyImage(image);
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(colours.size(), 2u) << "the title is drawn over the background";

  // A timer the host still delivers after removed finds nothing to draw.
  ITimerHandler* late = frame->timers[0].first;
  late->addRef();
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame->timers.empty());
  EXPECT_TRUE(frame->fds.empty());
  EXPECT_GE(frame->timer_unregisters, 1u);
  EXPECT_GE(frame->fd_unregisters, 1u);
  EXPECT_EQ(object->child_window(), 0u);
  late->onTimer();
  late->release();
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
}  // namespace brisquel::plugin
