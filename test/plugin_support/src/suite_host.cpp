/*
 * Loads a plugin bundle through the vst3host library and brings its embedded editor up to a first
 * frame. The session is filled in order, plugin, editor, then first frame, and its serial carries
 * over to later next_frame calls. Loading reports its own failures and returns nothing, so callers
 * only test the result.
 */
#include "testing/plugin/suite_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/plugin/pictures.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"

namespace plugin_testing {

std::optional<vst3host::SharedPlugin> load_in_suite_host(const std::string& bundle) {
  auto module = vst3host::load_bundle_module(bundle);
  if (!module) {
    ADD_FAILURE() << "the module did not load: " << vst3host::to_string(module.error());
    return std::nullopt;
  }
  auto classes = vst3host::inspect_bundle(bundle);
  if (!classes) {
    ADD_FAILURE() << "the bundle was not read: " << vst3host::to_string(classes.error());
    return std::nullopt;
  }
  if (classes->size() != 1u) {
    ADD_FAILURE() << classes->size() << " classes, not one";
    return std::nullopt;
  }
  auto instance = vst3host::HostedPlugin::create(*module, classes->front(), "Tamblin",
                                                 vst3host::ProcessConfig{});
  if (!instance) {
    ADD_FAILURE() << "no instance: " << vst3host::to_string(instance.error());
    return std::nullopt;
  }
  return vst3host::SharedPlugin(std::move(*instance));
}

std::optional<vst3host::EmbeddedFrame> next_frame(vst3host::EmbeddedEditor& editor,
                                                  std::uint64_t& serial) {
  // Polls up to 2000 times, 5 ms apart, so about ten seconds. Running out records no failure; the
  // caller has to check for the empty result.
  for (int i = 0; i < 2000; ++i) {
    if (auto frame = editor.take_frame(serial)) return frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// A failed ASSERT returns only from this function, so the caller must check for a fatal failure
// before using the session.
void open_embedded_editor(const std::string& bundle, std::uint32_t width, std::uint32_t height,
                          const std::string& picture, EmbeddedSession& session) {
  session.plugin = load_in_suite_host(bundle);
  ASSERT_TRUE(session.plugin);
  auto editor = vst3host::attach_embedded_editor(*session.plugin, 1.0f, [] {});
  ASSERT_TRUE(editor) << vst3host::to_string(editor.error());
  session.editor = *editor;
  auto first = next_frame(*session.editor, session.serial);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, width);
  EXPECT_EQ(first->height, height);
  ASSERT_EQ(first->pixels.size(), std::size_t{width} * height * 4);
  // Byte 3 is the alpha of the first pixel.
  EXPECT_EQ(first->pixels[3], 255u) << "frames are opaque";
  // The picture is written before the move below empties the frame.
  keep_frame_picture(*first, picture);
  session.first = std::move(*first);
}

void keep_frame_picture(const vst3host::EmbeddedFrame& frame, const std::string& name) {
  keep_rgba_picture(name, frame.width, frame.height, frame.pixels);
}

}  // namespace plugin_testing
