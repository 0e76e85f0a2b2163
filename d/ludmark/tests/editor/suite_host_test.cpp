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

#include "testing/pictures.h"
#include "testing/virtual_display.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/editor.h"
#include "vst3host/embedded_editor.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"
#include "vst3host/shared_plugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace std::chrono_literals;
namespace in = vst3::abi::editor_input;

std::optional<vst3host::SharedPlugin> load_ludmark() {
  auto module = vst3host::load_bundle_module(LUDMARK_PLUGIN_BUNDLE);
  auto classes = vst3host::inspect_bundle(LUDMARK_PLUGIN_BUNDLE);
  if (!module || !classes || classes->size() != 1) return std::nullopt;
  auto instance = vst3host::HostedPlugin::create(*module, classes->front(), "Tamblin",
                                                 vst3host::ProcessConfig{});
  if (!instance) return std::nullopt;
  return vst3host::SharedPlugin(std::move(*instance));
}

// The program's RGBA frame as a PPM picture in the build tree, to look at.
void keep_picture(const vst3host::EmbeddedFrame& frame, const char* name) {
  const auto path = testing_support::picture_path(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%u %u\n255\n", frame.width, frame.height);
  for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4)
    std::fwrite(&frame.pixels[i], 1, 3, f);
  std::fclose(f);
}

TEST(LudmarkInSuiteHost, FrameSurfaceEditorPresentsAndFollowsTheHostsLanguage) {
  auto plugin = load_ludmark();
  ASSERT_TRUE(plugin);
  auto editor = vst3host::attach_embedded_editor(*plugin, 1.0f, [] {});
  ASSERT_TRUE(editor);
  std::uint64_t serial = 0;
  const auto next_frame = [&]() -> std::optional<vst3host::EmbeddedFrame> {
    for (int i = 0; i < 400; ++i) {
      if (auto frame = (*editor)->take_frame(serial)) return frame;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  };
  const auto first = next_frame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 920u);
  EXPECT_EQ(first->height, 520u);
  ASSERT_EQ(first->pixels.size(), std::size_t{920} * 520 * 4);
  EXPECT_EQ(first->pixels[3], 255u) << "frames are opaque";
  keep_picture(*first, "ludmark_editor_suite_host.ppm");

  // The program's language record draws the editor again, in Chinese.
  (*editor)->push_input({in::kLanguage, 0, 0, 1, 0.0f, 0.0f});
  std::optional<vst3host::EmbeddedFrame> chinese;
  for (int i = 0; i < 20 && (!chinese || chinese->pixels == first->pixels); ++i)
    chinese = next_frame();
  ASSERT_TRUE(chinese);
  EXPECT_NE(chinese->pixels, first->pixels);
  keep_picture(*chinese, "ludmark_editor_suite_host_zh.ppm");

  // A click on the menu bar's last title (positions in points) opens its menu.
  (*editor)->push_input({in::kPointerMoved, 0, 0, 0, 452.0f, 22.0f});
  (*editor)->push_input({in::kPointerPressed, in::kButtonPrimary, 0, 0, 452.0f, 22.0f});
  (*editor)->push_input({in::kPointerReleased, in::kButtonPrimary, 0, 0, 452.0f, 22.0f});
  std::optional<vst3host::EmbeddedFrame> menu;
  for (int i = 0; i < 20 && (!menu || menu->pixels == chinese->pixels); ++i) menu = next_frame();
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->pixels, chinese->pixels);
  // Give the menu a few frames to open fully, then look at it.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(10ms);
    if (auto later = (*editor)->take_frame(serial)) menu = std::move(later);
  }
  keep_picture(*menu, "ludmark_editor_suite_host_menu.ppm");
  (*editor)->shutdown();
  EXPECT_FALSE((*editor)->is_open());
}

TEST(LudmarkInSuiteHost, TheHostsNativeWindowShowsTheEditorAsAnX11Child) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  auto plugin = load_ludmark();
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
  keep_picture(copy, "ludmark_editor_native_window.ppm");
  EXPECT_GT(colours.size(), 8u) << "the workspace is drawn, not a uniform window";
  XCloseDisplay(x);
  thread->close();
  EXPECT_FALSE(thread->running());
}

}  // namespace
