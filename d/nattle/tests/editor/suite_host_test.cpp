// The built module in the suite's own host (testing/plugin/suite_host.h): the
// standalone program's frame-surface embedding attaches the mix-bus editor and takes
// its frames, which show the panel rather than one colour.

#include "testing/plugin/suite_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

TEST(NattleInSuiteHost, FrameSurfaceEditorPresentsThePanel) {
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      NATTLE_PLUGIN_BUNDLE, 1080, 680, "nattle_editor_suite_host.ppm", session));
  std::set<std::uint32_t> colours;
  const auto& px = session.first.pixels;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4)
    colours.insert(std::uint32_t{px[i]} << 16 | std::uint32_t{px[i + 1]} << 8 | px[i + 2]);
  EXPECT_GT(colours.size(), 8u) << "the panel, its texts and the knob scales";
  bool named = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    named = named || comm == "nattle-editor-1";
  }
  EXPECT_TRUE(named);
  session.editor->shutdown();
  EXPECT_FALSE(session.editor->is_open());
}

}  // namespace
