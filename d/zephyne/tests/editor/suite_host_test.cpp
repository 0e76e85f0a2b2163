// The built module in the suite's own host (testing/plugin/suite_host.h): the frame-
// surface embedding attaches the drum editor and takes its frames, which show the bars
// and the page rather than one colour.

#include "testing/plugin/suite_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

TEST(ZephyneInSuiteHost, FrameSurfaceEditorPresentsTheBars) {
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      ZEPHYNE_PLUGIN_BUNDLE, 860, 480, "zephyne_editor_suite_host.ppm", session));
  std::set<std::uint32_t> colours;
  const auto& px = session.first.pixels;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4)
    colours.insert(std::uint32_t{px[i]} << 16 | std::uint32_t{px[i + 1]} << 8 | px[i + 2]);
  EXPECT_GT(colours.size(), 8u) << "the bars, their texts and the page";
  bool named = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    named = named || comm.rfind("zephyne-ed", 0) == 0;
  }
  EXPECT_TRUE(named);
  session.editor->shutdown();
  EXPECT_FALSE(session.editor->is_open());
}

}  // namespace
