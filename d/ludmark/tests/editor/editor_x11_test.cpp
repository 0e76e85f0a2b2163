// The pitch editor's view in a host window on a virtual X server: a test host with a
// parent window and a run loop attaches the view, turns its loop ten times and reads
// the child window's pixels back; the editor copies two notes' settings, which another
// program reads from the clipboard; removed takes the window, the timer and the
// descriptor handler down.

// GoogleTest and our headers before Xlib: Xlib's macros (None, Bool, Status) would
// break their declarations.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <set>
#include <string>

#include "editor/two_note_take.h"
#include "plugin/abi/plugin_view.h"
#include "testing/pictures.h"
#include "testing/plug_view_fakes.h"
#include "testing/temp_dir.h"
#include "testing/virtual_display.h"
#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace ludmark::plugin {
namespace {

using namespace vst3::abi;
using testing_support::FakeFrame;

// The child's pixels as a PPM picture in the build tree, to look at.
void keep_picture(XImage* image, int width, int height) {
  const auto path = testing_support::picture_path("ludmark_editor_x11.ppm");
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

std::string run_command(const char* command) {
  std::string out;
  if (FILE* p = popen(command, "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

TEST(LudmarkEditorX11, TheChildShowsTheLastFrameCopiesToTheClipboardAndGoesOnRemoved) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  x11core::init_xlib_threads();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const ::Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1000, 700, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);

  testing_support::TempDir dir;
  auto processor = std::make_shared<LockedProcessor>(std::nullopt);
  testing::load_two_note_take(*processor);
  auto bridge =
      std::make_shared<editor::EditorBridge>(processor, std::make_shared<ComponentHandlerSlot>());
  // The editor's own workspace; the next frame also posts what the test queues, with the
  // two notes selected.
  struct Queue {
    std::mutex mutex;
    editor::PendingCommands commands;
  };
  auto queue = std::make_shared<Queue>();
  IPlugView* view = create_plugin_view(bridge, [queue, presets = dir.path() / "presets.tsv"](
                                                   std::shared_ptr<editor::EditorBridge> b) {
    editor::EditorAppParts parts;
    parts.presets_file = presets;
    parts.frame = [queue](ui::Ui& ui, const editor::EditorSnapshot& snapshot,
                          editor::EditorState& state, const editor::WorkspaceFrameInputs& inputs) {
      editor::PendingCommands commands = editor::workspace_frame(ui, snapshot, state, inputs);
      std::lock_guard lock(queue->mutex);
      if (queue->commands.empty()) return commands;
      state.view.selection = {1, 2};
      for (auto& c : std::exchange(queue->commands, {})) commands.push_back(std::move(c));
      return commands;
    };
    return std::make_unique<editor::EditorApp>(std::move(b), std::move(parts));
  });
  auto* object = ostrel::PluginView::from_face<0>(view);
  auto* frame = new FakeFrame(true);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  void* const parent_handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent));
  ASSERT_EQ(view->attached(parent_handle, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_FALSE(bridge->frame_surface_mode()) << "window mode delivers gestures at once";
  ASSERT_EQ(frame->timers.size(), 1u);
  EXPECT_EQ(frame->timers[0].second, 16u);
  ASSERT_FALSE(frame->fds.empty());
  const std::uint64_t child = object->child_window();
  ASSERT_NE(child, 0u);

  for (int i = 0; i < 10; ++i) frame->turn(std::chrono::milliseconds(16));
  const std::vector<std::uint32_t> shown = object->child_frame();
  ASSERT_EQ(shown.size(), 920u * 520u);
  XSync(x, False);
  XImage* image = XGetImage(x, child, 0, 0, 920, 520, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  std::size_t differing = 0;
  std::set<unsigned long> colours;
  for (int row = 0; row < 520; ++row)
    for (int col = 0; col < 920; ++col) {
      const unsigned long got = XGetPixel(image, col, row) & 0xFFFFFFul;
      colours.insert(got);
      if (got != (shown[std::size_t(row) * 920 + col] & 0xFFFFFFu)) ++differing;
    }
  keep_picture(image, 920, 520);
  XDestroyImage(image);
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(colours.size(), 8u) << "the title bar and its texts are drawn";

  {
    std::lock_guard lock(queue->mutex);
    queue->commands.push_back(editor::EditorCommand{editor::command::CopyNoteSettings{}});
  }
  // An idle editor draws nothing: the host's focus brings the next frame.
  ASSERT_EQ(view->onFocus(1), kResultOk);
  for (int i = 0; i < 3; ++i) frame->turn(std::chrono::milliseconds(16));
  // Another program asks for the clipboard while the host's loop serves the window.
  auto pasted = std::async(std::launch::async, [] {
    return run_command("timeout 10 xclip -o -selection clipboard 2>&1");
  });
  while (pasted.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    frame->turn(std::chrono::milliseconds(16));
  EXPECT_EQ(pasted.get(), "ludmark:notes:2");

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
}  // namespace ludmark::plugin
