// The built module in the suite's own host (testing/plugin/suite_host.h): the frame-
// surface embedding attaches the drum editor and takes its frames, which show the bars
// and the page rather than one colour.

#include "testing/plugin/suite_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "testing/plugin/view_checks.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/plugin_state.h"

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

namespace in = vst3::abi::editor_input;

// Where the 860 x 480 editor draws (points): the toolbar's rows, its Groove Grid
// switch, the rows of the grid's lane header once it is shown, and an empty spot on the
// first staff.
constexpr std::uint32_t kToolbarTop = 50, kToolbarBottom = 88;
struct Point {
  float x, y;
};
constexpr Point kGridSwitch{392.0f, 69.0f};
constexpr std::uint32_t kGridTop = 300, kGridBottom = 450, kLaneHeaderRight = 132;
constexpr Point kEmptyStaff{250.0f, 253.0f};

std::uint32_t pixel(const vst3host::EmbeddedFrame& f, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * f.width + x) * 4;
  return std::uint32_t{f.pixels[i]} << 16 | std::uint32_t{f.pixels[i + 1]} << 8 | f.pixels[i + 2];
}

// The distinct colours of a band of rows, up to column `right`; with `vivid`, only the
// strongly coloured ones (the pieces' colours, not the greys of text and lines).
std::size_t band_colours(const vst3host::EmbeddedFrame& f, std::uint32_t top, std::uint32_t bottom,
                         std::uint32_t right, bool vivid) {
  constexpr int kVivid = 80;  // channel spread of a strong colour
  std::set<std::uint32_t> colours;
  for (std::uint32_t y = top; y < bottom && y < f.height; ++y)
    for (std::uint32_t x = 0; x < right && x < f.width; ++x) {
      const std::uint32_t c = pixel(f, x, y);
      const int r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
      if (!vivid || std::max({r, g, b}) - std::min({r, g, b}) > kVivid) colours.insert(c);
    }
  return colours.size();
}

// The engine's saved state as text, read through the host like a project save.
std::string saved_state(vst3host::SharedPlugin& plugin) {
  std::string text;
  (void)plugin.with_instance([&](vst3host::HostedPlugin& p) {
    const auto record = p.capture_state();
    if (!record) return;
    const auto bytes = vst3host::decode_saved_state(record->class_uid, *record, true);
    if (bytes && bytes->component) text.assign(bytes->component->begin(), bytes->component->end());
  });
  return text;
}

void click(vst3host::EmbeddedEditor& editor, Point at, int times = 1) {
  editor.push_input({in::kPointerMoved, 0, 0, 0, at.x, at.y});
  for (int i = 0; i < times; ++i) {
    editor.push_input({in::kPointerPressed, in::kButtonPrimary, 0, 0, at.x, at.y});
    editor.push_input({in::kPointerReleased, in::kButtonPrimary, 0, 0, at.x, at.y});
  }
}

TEST(ZephyneInSuiteHost, TheWorkspaceShowsItsViewsAndADoubleClickOnTheStaffWritesAHit) {
  plugin_testing::EmbeddedSession session;
  ASSERT_NO_FATAL_FAILURE(plugin_testing::open_embedded_editor(
      ZEPHYNE_PLUGIN_BUNDLE, 860, 480, "zephyne_workspace_suite_host.ppm", session));
  vst3host::EmbeddedEditor& editor = *session.editor;
  const vst3host::EmbeddedFrame& first = session.first;
  EXPECT_GT(band_colours(first, kToolbarTop, kToolbarBottom, first.width, false), 8u)
      << "the toolbar's buttons and texts";
  EXPECT_EQ(band_colours(first, kGridTop, kGridBottom, kLaneHeaderRight, true), 0u)
      << "no grid yet: the staff is drawn in greys";

  click(editor, kGridSwitch);
  std::optional<vst3host::EmbeddedFrame> grid;
  for (int i = 0;
       i < 20 && !(grid && band_colours(*grid, kGridTop, kGridBottom, kLaneHeaderRight, true) > 8);
       ++i)
    grid = plugin_testing::next_frame(editor, session.serial);
  ASSERT_TRUE(grid);
  plugin_testing::keep_frame_picture(*grid, "zephyne_workspace_grid.ppm");
  EXPECT_GT(band_colours(*grid, kGridTop, kGridBottom, kLaneHeaderRight, true), 8u)
      << "the lane header's piece colours";

  click(editor, kEmptyStaff, 2);
  ASSERT_TRUE(plugin_testing::eventually(
      [&] { return saved_state(*session.plugin).find("plug-hit-0") != std::string::npos; }));
  // The newest frame once the editor took the hit in (frames come while it changes).
  std::optional<vst3host::EmbeddedFrame> last = plugin_testing::next_frame(editor, session.serial);
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (auto later = editor.take_frame(session.serial)) last = std::move(later);
  }
  ASSERT_TRUE(last);
  plugin_testing::keep_frame_picture(*last, "zephyne_workspace_with_hit.ppm");
  editor.shutdown();
}

}  // namespace
