// The built module in the suite's own VST3 host: the standalone program's frame-surface
// embedding takes the pitch editor's frames, its language record and a click that opens
// a menu; the host's native editor window attaches the view as an X11 child, whose
// pixels are read back.

// GoogleTest and our headers before Xlib: Xlib's macros would break their declarations.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>

#include "testing/plugin/suite_host.h"
#include "testing/virtual_display.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/editor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace std::chrono_literals;
using plugin_testing::keep_frame_picture;
namespace in = vst3::abi::editor_input;

TEST(LudmarkInSuiteHost, FrameSurfaceEditorPresentsAndFollowsTheHostsLanguage) {
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      LUDMARK_PLUGIN_BUNDLE, 920, 520, "ludmark_editor_suite_host.ppm", session));
  vst3host::EmbeddedEditor& editor = *session.editor;
  std::uint64_t& serial = session.serial;
  const auto next_frame = [&] { return plugin_testing::next_frame(editor, serial); };
  const vst3host::EmbeddedFrame& first = session.first;

  // The program's language record draws the editor again, in Chinese.
  editor.push_input({in::kLanguage, 0, 0, 1, 0.0f, 0.0f});
  std::optional<vst3host::EmbeddedFrame> chinese;
  for (int i = 0; i < 20 && (!chinese || chinese->pixels == first.pixels); ++i)
    chinese = next_frame();
  ASSERT_TRUE(chinese);
  EXPECT_NE(chinese->pixels, first.pixels);
  keep_frame_picture(*chinese, "ludmark_editor_suite_host_zh.ppm");

  // A click on the menu bar's last title (positions in points) opens its menu.
  editor.push_input({in::kPointerMoved, 0, 0, 0, 452.0f, 22.0f});
  editor.push_input({in::kPointerPressed, in::kButtonPrimary, 0, 0, 452.0f, 22.0f});
  editor.push_input({in::kPointerReleased, in::kButtonPrimary, 0, 0, 452.0f, 22.0f});
  std::optional<vst3host::EmbeddedFrame> menu;
  for (int i = 0; i < 20 && (!menu || menu->pixels == chinese->pixels); ++i) menu = next_frame();
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->pixels, chinese->pixels);
  // Give the menu a few frames to open fully, then look at it.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(10ms);
    if (auto later = editor.take_frame(serial)) menu = std::move(later);
  }
  keep_frame_picture(*menu, "ludmark_editor_suite_host_menu.ppm");
  editor.shutdown();
  EXPECT_FALSE(editor.is_open());
}

TEST(LudmarkInSuiteHost, TheHostsNativeWindowShowsTheEditorAsAnX11Child) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  auto plugin = plugin_testing::load_in_suite_host(LUDMARK_PLUGIN_BUNDLE);
  ASSERT_TRUE(plugin);
  auto thread = vst3host::spawn_editor_thread(*plugin, {"Ludmark", 1.0f});
  ASSERT_TRUE(thread) << vst3host::to_string(thread.error());
  for (int i = 0; i < 200 && thread->timer_calls() < 10; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(thread->timer_calls(), 10u) << "the editor's 16 ms timer runs in the host's loop";

  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // The host's top-level window holds the editor's child.
  ::Window root = 0, up = 0, child = 0;
  ::Window* tops = nullptr;
  unsigned int top_count = 0;
  ASSERT_NE(XQueryTree(x, DefaultRootWindow(x), &root, &up, &tops, &top_count), 0);
  for (unsigned int i = 0; i < top_count && child == 0; ++i) {
    ::Window* kids = nullptr;
    unsigned int kid_count = 0;
    if (XQueryTree(x, tops[i], &root, &up, &kids, &kid_count) != 0 && kid_count > 0)
      child = kids[0];
    if (kids != nullptr) XFree(kids);
  }
  if (tops != nullptr) XFree(tops);
  ASSERT_NE(child, 0u);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(x, child, &attributes), 0);
  EXPECT_EQ(attributes.width, 920);
  EXPECT_EQ(attributes.height, 520);
  XImage* image = XGetImage(x, child, 0, 0, 920, 520, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  std::set<unsigned long> colours;
  vst3host::EmbeddedFrame copy{920, 520, {}};
  for (int row = 0; row < 520; ++row)
    for (int col = 0; col < 920; ++col) {
      const unsigned long p = XGetPixel(image, col, row) & 0xFFFFFFul;
      colours.insert(p);
      copy.pixels.insert(copy.pixels.end(),
                         {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                          static_cast<std::uint8_t>(p), 255});
    }
  XDestroyImage(image);
  keep_frame_picture(copy, "ludmark_editor_native_window.ppm");
  EXPECT_GT(colours.size(), 8u) << "the workspace is drawn, not a uniform window";
  XCloseDisplay(x);
  thread->close();
  EXPECT_FALSE(thread->running());
}

}  // namespace
