// The editor of a real, independently written plug-in (Debian's zam-plugins, drawn
// with OpenGL through Mesa) in the host's native editor window on a virtual X server.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/temp_dir.h"
#include "vst3host/editor.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/shared_plugin.h"
// After GoogleTest and the host headers: Xlib's macros.
#include "editor_window_support.h"
#include "testing/setup_tools.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::XLook;

// The standard output of a shell command.
std::string output_of(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  return out;
}

TEST(ZamEditor, OpensInTheNativeWindowAndRunsItsTimers) {
  const fs::path bundle = "/usr/lib/vst3/ZamComp.vst3";
  if (!fs::exists(bundle)) SUITE_MISSING_SETUP_TOOL("zam-plugins (/usr/lib/vst3)");
  const std::string server = testing::XServer::start();
  ASSERT_TRUE(server.empty()) << server;

  auto classes = inspect_bundle(bundle);
  ASSERT_TRUE(classes) << to_string(classes.error());
  auto module = SharedModule::load(classes->at(0).module_path);
  ASSERT_TRUE(module) << to_string(module.error());
  auto instance = HostedPlugin::create(*module, classes->at(0), "Tamblin", {48000, 512, false}, {});
  ASSERT_TRUE(instance) << to_string(instance.error());
  SharedPlugin plugin(std::move(*instance));
  const std::string title = plugin.descriptor().name + " · Tamblin";

  auto editor = spawn_editor_thread(plugin, NativeEditorOptions{title, 1.0f});
  ASSERT_TRUE(editor) << to_string(editor.error());
  EXPECT_TRUE(editor->running());

  XLook x;
  ASSERT_NE(x.display(), nullptr);
  const std::vector<Window> windows = x.editor_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(x.title(windows[0]), title);
  // The plug-in's own window inside ours.
  EXPECT_FALSE(x.children(windows[0]).empty());
  // Its drawing and idle work run on the timers it registered with the frame's loop.
  ASSERT_TRUE(eventually([&] { return editor->timer_calls() >= 10; }));

  // What the screen shows is the plug-in's drawing, not an empty window.
  testing_support::TempDir dir;
  const fs::path shot = dir.path() / "editor.png";
  ASSERT_EQ(std::system(("import -window root " + shot.string() + " 2>/dev/null").c_str()), 0);
  const std::string colours = output_of("identify -format %k " + shot.string());
  EXPECT_GT(std::atoi(colours.c_str()), 1) << colours;

  editor->close();
  EXPECT_FALSE(editor->running());
  EXPECT_TRUE(x.editor_windows().empty());
}

}  // namespace
}  // namespace vst3host
