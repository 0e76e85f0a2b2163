// The built module in the suite's own host (testing/plugin/suite_host.h): the
// standalone program's frame-surface embedding attaches the bass editor and takes its
// frames, which show the editor's texts rather than one colour.

#include "testing/plugin/suite_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/thread_name.h"
#include "grumbolt/service/plugin/plugin_processor.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/plugin_state.h"

namespace {

TEST(GrumboltInSuiteHost, FrameSurfaceEditorPresentsTheEditor) {
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      GRUMBOLT_PLUGIN_BUNDLE, 860, 480, "grumbolt_editor_suite_host.ppm", session));
  std::set<std::uint32_t> colours;
  const auto& px = session.first.pixels;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4)
    colours.insert(std::uint32_t{px[i]} << 16 | std::uint32_t{px[i + 1]} << 8 | px[i + 2]);
  EXPECT_GT(colours.size(), 2u) << "the background and antialiased texts";
  // The module's first editor in this process runs on its own named thread.
  bool named = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    named = named || comm == base::os_thread_name("grumbolt-editor-1");
  }
  EXPECT_TRUE(named);
  session.editor->shutdown();
  EXPECT_FALSE(session.editor->is_open());
}

// The notes of the component's saved state as the host reads it now.
std::optional<std::size_t> saved_note_count(vst3host::SharedPlugin& plugin) {
  std::optional<std::size_t> count;
  (void)plugin.with_instance([&](vst3host::HostedPlugin& instance) {
    auto record = instance.capture_state();
    if (!record) return;
    auto bytes = vst3host::decode_saved_state(instance.descriptor().uid, *record, true);
    if (!bytes || !bytes->component || bytes->component->size() < 4) return;
    // The block is the blob's byte count, then the blob.
    const std::span<const std::uint8_t> blob(*bytes->component);
    if (auto wire = grumbolt::decode_bass_state(blob.subspan(4))) count = wire->notes.size();
  });
  return count;
}

TEST(GrumboltInSuiteHost, DoubleClickOnTheTimelineAddsANoteTheSavedStateHolds) {
  namespace in = vst3::abi::editor_input;
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      GRUMBOLT_PLUGIN_BUNDLE, 860, 480, "grumbolt_editor_timeline.ppm", session));
  ASSERT_EQ(saved_note_count(*session.plugin), 0u);
  vst3host::EmbeddedEditor& editor = *session.editor;
  // An empty spot of the string rows, in points.
  const float x = 420.0f, y = 330.0f;
  editor.push_input({in::kPointerMoved, 0, 0, 0, x, y});
  ASSERT_TRUE(plugin_testing::next_frame(editor, session.serial));
  for (int click = 0; click < 2; ++click) {
    editor.push_input({in::kPointerPressed, in::kButtonPrimary, 0, 0, x, y});
    editor.push_input({in::kPointerReleased, in::kButtonPrimary, 0, 0, x, y});
    ASSERT_TRUE(plugin_testing::next_frame(editor, session.serial));
  }
  // The note reaches the engine after the frame that saw the second click.
  std::optional<std::size_t> count = saved_note_count(*session.plugin);
  std::optional<vst3host::EmbeddedFrame> shown;
  for (int i = 0; i < 20 && count != 1u; ++i) {
    if (auto frame = plugin_testing::next_frame(editor, session.serial)) shown = std::move(frame);
    count = saved_note_count(*session.plugin);
  }
  EXPECT_EQ(count, 1u);
  if (auto frame = plugin_testing::next_frame(editor, session.serial)) shown = std::move(frame);
  if (shown) plugin_testing::keep_frame_picture(*shown, "grumbolt_editor_timeline_note.ppm");
  editor.shutdown();
}

}  // namespace
