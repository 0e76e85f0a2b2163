// The built Grumbolt.vst3 in the suite's host with its editor in an X11 window on a
// virtual X server, ticked by a fake host loop: the window read back as pixels shows
// the product name, the deck's labels and the timeline's lane labels, and the screen
// shot of the whole display is not one colour.
// GoogleTest and our headers before Xlib: Xlib's macros would break their declarations.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "testing/commands.h"
#include "testing/plug_view_fakes.h"
#include "testing/plugin/pictures.h"
#include "testing/plugin/suite_host.h"
#include "testing/temp_dir.h"
#include "testing/virtual_display.h"
#include "vst3/abi/plug_view.h"
#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace vst3::abi;

constexpr int kWidth = 860;
constexpr int kHeight = 480;

struct WindowPixels {
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row by row
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * kWidth + x]; }
  // Pixels of the rectangle with a channel above 110: text and marks, not the panels.
  int bright(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t c = at(x, y);
        n += (c >> 16 & 0xFF) > 110 || (c >> 8 & 0xFF) > 110 || (c & 0xFF) > 110;
      }
    return n;
  }
};

::Window only_child(Display* x, ::Window parent) {
  ::Window root = 0, up = 0, found = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, parent, &root, &up, &children, &count) != 0 && count == 1) found = children[0];
  if (children != nullptr) XFree(children);
  return found;
}

// The attached view's window read back and the display shot; ASSERTs return here.
void check_window(Display* x, ::Window parent, IPlugView* view, testing_support::FakeFrame& frame) {
  ASSERT_EQ(view->setFrame(frame.frame()), kResultOk);
  void* const handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent));
  ASSERT_EQ(view->attached(handle, kPlatformTypeX11EmbedWindowID), kResultOk);
  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.right - size.left, kWidth);
  EXPECT_EQ(size.bottom - size.top, kHeight);
  ASSERT_EQ(frame.timers.size(), 1u) << "the editor ticks on the host's loop";
  for (int i = 0; i < 10; ++i) frame.turn(std::chrono::milliseconds(16));
  XSync(x, False);
  const ::Window child = only_child(x, parent);
  ASSERT_NE(child, 0u);
  XImage* image = XGetImage(x, child, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  WindowPixels px;
  std::vector<std::uint8_t> rgba;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      const auto c = static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xFFFFFFul);
      px.rgb.push_back(c);
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                   static_cast<std::uint8_t>(c), 255});
    }
  XDestroyImage(image);
  plugin_testing::keep_rgba_picture("grumbolt_bundle_window.ppm", kWidth, kHeight, rgba);
  const struct {
    const char* what;
    int x0, y0, x1, y1;
    bool inked;
  } places[] = {
      {"the product name", 40, 12, 104, 32, true},
      {"the deck's Capture label", 172, 60, 226, 78, true},
      {"the deck's grid selector", 492, 60, 530, 78, true},
      {"the BAR lane label", 22, 136, 48, 148, true},
      {"the NAV lane label", 22, 431, 48, 443, true},
      {"the empty string rows", 600, 200, 700, 240, false},
  };
  for (const auto& p : places) {
    const int n = px.bright(p.x0, p.y0, p.x1, p.y1);
    if (p.inked)
      EXPECT_GT(n, 8) << p.what;
    else
      EXPECT_EQ(n, 0) << p.what;
  }
  testing_support::TempDir dir;
  const std::string shot = (dir.path() / "screen.png").string();
  ASSERT_EQ(testing_support::run_shell("import -window root " + shot + " 2>/dev/null").status, 0);
  EXPECT_GT(std::atoi(testing_support::checked_output("identify -format %k " + shot).c_str()), 2);
  EXPECT_EQ(view->removed(), kResultOk);
}

TEST(GrumboltBundleWindow, EditorOpensInTheHostWindowWithItsLabels) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  std::optional<vst3host::SharedPlugin> plugin =
      plugin_testing::load_in_suite_host(GRUMBOLT_PLUGIN_BUNDLE);
  ASSERT_TRUE(plugin);
  std::optional<vst3host::HostedPlugin::CreatedView> created;
  (void)plugin->with_instance([&](vst3host::HostedPlugin& p) { created = p.create_view(); });
  ASSERT_TRUE(created && created->view);
  x11core::init_xlib_threads();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const ::Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1000, 700, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);
  auto* frame = new testing_support::FakeFrame(true);
  check_window(x, parent, created->view.get(), *frame);
  created.reset();
  frame->release();
  XCloseDisplay(x);
}

}  // namespace
