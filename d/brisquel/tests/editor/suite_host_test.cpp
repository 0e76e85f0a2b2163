// The built module in the suite's own host: the standalone program's frame-surface
// embedding attaches the synthesizer's editor, takes its frames, and a Shift-click it
// queues reaches the editor (which draws again for it) with Shift as bit 0.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "testing/pictures.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/embedded_editor.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"
#include "vst3host/shared_plugin.h"

namespace {

using namespace std::chrono_literals;
namespace in = vst3::abi::editor_input;

// The program's RGBA frame as a PPM picture in the build tree, to look at.
void keep_picture(const vst3host::EmbeddedFrame& frame) {
  const auto path = testing_support::picture_path("brisquel_editor_suite_host.ppm");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%u %u\n255\n", frame.width, frame.height);
  for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4)
    std::fwrite(&frame.pixels[i], 1, 3, f);
  std::fclose(f);
}

TEST(BrisquelInSuiteHost, FrameSurfaceEditorPresentsAndTakesAShiftClick) {
  auto module = vst3host::load_bundle_module(BRISQUEL_PLUGIN_BUNDLE);
  ASSERT_TRUE(module);
  auto classes = vst3host::inspect_bundle(BRISQUEL_PLUGIN_BUNDLE);
  ASSERT_TRUE(classes);
  ASSERT_EQ(classes->size(), 1u);
  auto instance = vst3host::HostedPlugin::create(*module, classes->front(), "Tamblin",
                                                 vst3host::ProcessConfig{});
  ASSERT_TRUE(instance);
  vst3host::SharedPlugin plugin(std::move(*instance));
  auto editor = vst3host::attach_embedded_editor(plugin, 1.0f, [] {});
  ASSERT_TRUE(editor);

  std::uint64_t serial = 0;
  const auto next_frame = [&]() -> std::optional<vst3host::EmbeddedFrame> {
    // Up to 10 s: under the thread sanitizer on a loaded machine a first frame
    // can take seconds; a frame that never comes still fails.
    for (int i = 0; i < 2000; ++i) {
      if (auto frame = (*editor)->take_frame(serial)) return frame;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  };
  const auto first = next_frame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 860u);
  EXPECT_EQ(first->height, 480u);
  EXPECT_EQ(first->pixels.size(), std::size_t{860} * 480 * 4);
  keep_picture(*first);
  // Idle: the title frame asks for nothing more.
  for (int i = 0; i < 10; ++i) (void)(*editor)->take_frame(serial);
  std::this_thread::sleep_for(60ms);
  (void)(*editor)->take_frame(serial);

  (*editor)->push_input(
      {in::kPointerPressed, in::kButtonPrimary, vst3::abi::kModifierShift, 0, 100.0f, 100.0f});
  EXPECT_TRUE(next_frame()) << "the click reached the editor thread, which drew for it";
  (*editor)->shutdown();
  EXPECT_FALSE((*editor)->is_open());
}

}  // namespace
