// A hosted plug-in's editor in a top-level window of its own, on a virtual X server:
// sizes and scale offered to the view, size negotiation both ways, the run loop, the
// ways an editor ends and the ways it fails to open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/thread_name.h"
#include "test_plugin_fixture.h"
#include "vst3host/editor.h"
#include "vst3host/shared_plugin.h"
// After GoogleTest and the host headers: Xlib's macros.
#include "editor_window_support.h"

namespace vst3host {
namespace {

using test_plugin::Event;
using testing::eventually;
using testing::XLook;

std::vector<ClientSize> sizes_of(const test_plugin::Calls& calls) {
  std::vector<ClientSize> out;
  const std::size_t n = std::min(calls.on_size_count.load(), test_plugin::Calls::kSizeLog);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t packed = calls.on_size_log[i].load();
    out.push_back({static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)});
  }
  return out;
}

class NativeEditor : public TestPluginFixture {
 protected:
  void SetUp() override {
    const std::string error = testing::XServer::start();
    ASSERT_TRUE(error.empty()) << error;
    look_ = std::make_unique<XLook>();
    ASSERT_NE(look_->display(), nullptr);
  }

  SharedPlugin shared(const Plugin& p) {
    auto made = open(p);
    EXPECT_TRUE(made) << error_of(made);
    return SharedPlugin(std::move(*made));
  }

  // A plug-in whose controller makes a view as `view_json` says, opened in an editor.
  std::expected<EditorThread, Vst3HostError> spawn(const Plugin& p, float scale = 1.0f) {
    return spawn_editor_thread(shared(p), NativeEditorOptions{"Test Plugin · Tamblin", scale});
  }

  static Window host_window(const Plugin& p) {
    return static_cast<Window>(p.calls().view_parent.load());
  }

  std::unique_ptr<XLook> look_;  // the test's own connection, once the server runs
  XLook& x() { return *look_; }
};

TEST_F(NativeEditor, OpensAtTheViewsSizeWithinLimitsAndOffersTheScale) {
  struct Case {
    const char* view;
    float scale;
    ClientSize size;
    int scale_calls;
    float offered;
  };
  const Case cases[] = {
      {R"({"width": 100, "height": 100})", 8.0f, {320, 200}, 1, 4.0f},
      {R"({"width": 5000, "height": 3000})", 0.2f, {3840, 2160}, 1, 0.5f},
      {R"({"get_size": "false", "width": 500, "height": 400})", 1.5f, {960, 600}, 1, 1.5f},
      {R"({"width": 640, "height": 480, "scale_support": false})", 2.0f, {640, 480}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    Plugin p = load(std::string(R"({"view": )") + c.view + "}");
    auto editor = spawn(p, c.scale);
    ASSERT_TRUE(editor) << error_of(editor);
    EXPECT_TRUE(editor->running());
    EXPECT_EQ(p.calls().scale_calls.load(), c.scale_calls);
    EXPECT_EQ(p.calls().last_scale.load(), c.offered);
    EXPECT_EQ(x().size(host_window(p)), c.size);
    // The first pass tells the view the client size its window really has.
    ASSERT_TRUE(eventually([&] { return p.calls().on_size_count.load() >= 1; }));
    EXPECT_EQ(sizes_of(p.calls()).at(0), c.size);
    editor->close();
    EXPECT_FALSE(editor->running());
    EXPECT_EQ(p.calls().views_alive.load(), 0);
  }
}

TEST_F(NativeEditor, WindowRunLoopAndSizeRequests) {
  Plugin p = load(
      R"({"view": {"width": 400, "height": 300, "timer_ms": 16,
                   "resize_width": 800, "resize_height": 500}})");
  auto editor = spawn(p);
  ASSERT_TRUE(editor) << error_of(editor);
  const Window window = host_window(p);
  EXPECT_EQ(x().wm_class(window), "OrvathVst3HostEditor");
  EXPECT_EQ(x().title(window), "Test Plugin · Tamblin");
  // The view attached as a child of the window; the server's tree may show it a moment
  // after the editor is up.
  const auto view = [&] {
    return std::vector<Window>{static_cast<Window>(p.calls().view_window.load())};
  };
  eventually([&] { return x().children(window) == view(); });
  EXPECT_EQ(x().children(window), view());

  // The view asks for 800 × 500 on its first timer call: onSize at once from
  // resizeView, then once more from the pass that sees the window's new client size.
  ASSERT_TRUE(eventually([&] { return p.calls().on_size_count.load() >= 3; }));
  EXPECT_EQ(p.calls().resize_view_result.load(), vst3::abi::kResultOk);
  EXPECT_EQ(sizes_of(p.calls()), (std::vector<ClientSize>{{400, 300}, {800, 500}, {800, 500}}));
  EXPECT_EQ(x().size(window), (ClientSize{800, 500}));

  // The run loop: the timer and the descriptor handler registered through the frame.
  EXPECT_EQ(p.calls().register_timer_result.load(), vst3::abi::kResultOk);
  EXPECT_EQ(p.calls().register_fd_result.load(), vst3::abi::kResultOk);
  ASSERT_TRUE(eventually([&] { return p.calls().view_timer_calls.load() >= 3; }));
  EXPECT_GE(p.calls().view_fd_calls.load(), 1);
  EXPECT_GE(editor->timer_calls(), 1u);

  // The user's own resizing reaches the view through the client-size check.
  XResizeWindow(x().display(), window, 700, 450);
  XSync(x().display(), False);
  ASSERT_TRUE(eventually([&] { return p.calls().on_size_count.load() >= 4; }));
  EXPECT_EQ(sizes_of(p.calls()).at(3), (ClientSize{700, 450}));

  // The editor thread carries its name (cut to what the OS keeps).
  EXPECT_TRUE(testing::thread_named(kEditorThreadName));

  editor->close();
  EXPECT_FALSE(x().exists(window));
  EXPECT_EQ(p.calls().view_removed.load(), 1);
  EXPECT_EQ(p.calls().views_alive.load(), 0);
}

TEST_F(NativeEditor, EndsByTheUserTheWindowGoingOrClose) {
  enum class End { CloseBox, WindowDestroyed, Close };
  for (End end : {End::CloseBox, End::WindowDestroyed, End::Close}) {
    SCOPED_TRACE(static_cast<int>(end));
    Plugin p = load(R"({"view": {}})");
    auto editor = spawn(p);
    ASSERT_TRUE(editor) << error_of(editor);
    const Window window = host_window(p);
    ASSERT_TRUE(eventually([&] { return p.calls().on_size_count.load() >= 1; }));
    switch (end) {
      case End::CloseBox:
        x().send_delete_window(window);
        break;
      case End::WindowDestroyed:
        x().destroy(window);
        break;
      case End::Close:
        editor->close();
        break;
    }
    // The editor ends on its own; close then only joins the finished thread.
    ASSERT_TRUE(eventually([&] { return !editor->running(); }));
    editor->close();
    editor->close();
    EXPECT_FALSE(x().exists(window));
    EXPECT_TRUE(x().editor_windows().empty());
    EXPECT_EQ(p.events({Event::ViewSetFrame, Event::ViewAttached, Event::ViewRemoved,
                        Event::ViewClearFrame, Event::ViewDestroyed}),
              (std::vector<Event>{Event::ViewSetFrame, Event::ViewAttached, Event::ViewRemoved,
                                  Event::ViewClearFrame, Event::ViewDestroyed}));
  }
}

TEST_F(NativeEditor, FailuresLeaveNoWindow) {
  struct Case {
    const char* instance;
    const char* message;
    bool window_made;
  };
  const Case cases[] = {
      {R"({"view": {"kind": "refusing"}})",
       "plugin editor unavailable: plugin view does not support X11EmbedWindowID", false},
      {R"({"view": {"kind": "none"}})",
       "plugin editor unavailable: plugin does not provide a native editor view", false},
      {R"({"controller": "none", "view": {}})",
       "plugin editor unavailable: plugin does not provide a native editor view", false},
      {R"({"view": {"attached": "false"}})",
       "VST3 ABI call `IPlugView::attached` failed with status 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    Plugin p = load(c.instance);
    auto editor = spawn(p);
    ASSERT_FALSE(editor);
    EXPECT_EQ(to_string(editor.error()), c.message);
    EXPECT_EQ(p.calls().view_parent.load() != 0, c.window_made);
    if (c.window_made) {
      EXPECT_FALSE(x().exists(host_window(p)));
    }
    EXPECT_TRUE(x().editor_windows().empty());
    EXPECT_EQ(p.calls().view_removed.load(), 0);
    EXPECT_EQ(p.calls().views_alive.load(), 0);
  }
  // A refused attach detaches the frame again.
  Plugin p = load(R"({"view": {"attached": "false"}})");
  ASSERT_FALSE(spawn(p));
  EXPECT_EQ(p.events({Event::ViewSetFrame, Event::ViewClearFrame, Event::ViewRemoved}),
            (std::vector<Event>{Event::ViewSetFrame, Event::ViewClearFrame}));
}

TEST_F(NativeEditor, NoDisplayMeansNoEditor) {
  Plugin p = load(R"({"view": {}})");
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":65000", 1);
  auto editor = spawn(p);
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_FALSE(editor);
  EXPECT_EQ(to_string(editor.error()),
            "plugin editor unavailable: could not create X11 host window");
  EXPECT_EQ(p.calls().views_alive.load(), 0);
}

TEST_F(NativeEditor, ASecondEditorOpensAfterTheFirst) {
  Plugin p = load(R"({"view": {}})");
  SharedPlugin plugin = shared(p);
  for (int round = 0; round < 2; ++round) {
    auto editor = spawn_editor_thread(plugin, NativeEditorOptions{"Again · Tamblin", 1.0f});
    ASSERT_TRUE(editor) << error_of(editor);
    EXPECT_EQ(x().editor_windows().size(), 1u);
  }
  EXPECT_EQ(p.calls().view_attached.load(), 2);
  EXPECT_EQ(p.calls().view_removed.load(), 2);
  EXPECT_TRUE(x().editor_windows().empty());
}

}  // namespace
}  // namespace vst3host
