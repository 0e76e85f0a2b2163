#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "main/app_icon.h"
#include "main/run_window.h"
#include "state/host/engine_parts.h"
#include "testing/commands.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"
#include "testing/virtual_display.h"

namespace tamblin::app {
namespace {

TEST(WindowParts, TheEmbeddedIconDecodesAndBrokenBytesGiveNone) {
  const auto icon = decode_icon(embedded_icon_png());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // The corner is outside the rounded tile; the middle is opaque.
  EXPECT_EQ(icon->rgba[3], 0);
  EXPECT_EQ(icon->rgba[(128 * 256 + 128) * 4 + 3], 255);

  std::vector<std::uint8_t> cut(embedded_icon_png().begin(), embedded_icon_png().begin() + 60);
  EXPECT_FALSE(decode_icon(cut));
  EXPECT_FALSE(decode_icon({}));
  const std::vector<std::uint8_t> noise(400, 0x5A);
  EXPECT_FALSE(decode_icon(noise));
}

TEST(WindowParts, OptionsFollowTheSavedGeometryButNeverBelowTheMinimum) {
  const ui::gl::WindowOptions first = window_options(std::nullopt, std::nullopt);
  EXPECT_EQ(first.title, "Tamblin");
  EXPECT_EQ(first.app_id, "com.orvathsoftware.tamblin");
  EXPECT_EQ(std::pair(first.width, first.height), std::pair(1080, 680));
  EXPECT_EQ(std::pair(first.min_width, first.min_height), std::pair(920, 620));
  EXPECT_FALSE(first.x);
  // (12, 12, 12) at alpha 180, premultiplied.
  EXPECT_EQ(first.clear, ui::Color32::from_rgba_premultiplied(8, 8, 8, 180));

  const ui::gl::WindowOptions small = window_options(std::nullopt, SavedGeometry{5, 6, 300, 200});
  EXPECT_EQ(std::pair(small.width, small.height), std::pair(920, 620));
  EXPECT_EQ(small.x, 5);
  const ui::gl::WindowOptions big =
      window_options(std::nullopt, SavedGeometry{-20, 40, 1400, 900, true});
  EXPECT_EQ(std::pair(big.width, big.height), std::pair(1400, 900));
  EXPECT_TRUE(big.maximized);
}

TEST(WindowParts, GeometryTextRoundTripsAndRefusesAnythingElse) {
  const SavedGeometry g{-20, 40, 1400, 900, true};
  EXPECT_EQ(format_geometry(g), "-20 40 1400 900 1\n");
  EXPECT_EQ(parse_geometry(format_geometry(g)), g);
  for (const char* bad : {"", "1 2 3 4", "1 2 3 4 5", "1 2 0 10 0", "1 2 10 99999 0",
                          "1 2 10 10 0 7", "x 2 10 10 0", "99999999 0 10 10 0"})
    EXPECT_FALSE(parse_geometry(bad)) << bad;

  testing_support::TempDir dir;
  const auto file = dir.path() / "deeper" / "window-geometry";
  ASSERT_TRUE(save_geometry(file, g));
  EXPECT_EQ(load_geometry(file), g);
  EXPECT_FALSE(load_geometry(dir.path() / "missing"));
  // A FIFO swapped in after a check would block the window's start: one open that
  // never waits reads regular files only.
  const auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(load_geometry(fifo));
  EXPECT_FALSE(load_geometry("/dev/zero"));
}

TEST(WindowParts, StartupPathsAreMadeAbsolute) {
  EXPECT_EQ(absolute_startup_path(""), "");
  EXPECT_EQ(absolute_startup_path("/a/b.wav"), "/a/b.wav");
  const std::string relative = absolute_startup_path("song.wav");
  EXPECT_TRUE(std::filesystem::path(relative).is_absolute());
  EXPECT_TRUE(relative.ends_with("/song.wav"));
}

// The program itself: no display, then a window under a virtual X server that closes
// with exit code 0.
TEST(StandaloneWindow, StartsUnderXAndQuitsCleanly) {
  testing_support::TempDir dir;
  const std::string program = TAMBLIN_PROGRAM;
  const std::string config = "XDG_CONFIG_HOME=" + testing_support::shell_quoted(dir.path()) + " ";
  const auto no_display = testing_support::run_shell(
      "DISPLAY= WAYLAND_DISPLAY= " + config + testing_support::shell_quoted(program) + " 2>&1");
  EXPECT_EQ(WEXITSTATUS(no_display.status), 1);
  EXPECT_TRUE(no_display.output.starts_with("Tamblin could not start: ")) << no_display.output;

  auto display = testing_support::VirtualDisplay::start();
  if (!display) SUITE_MISSING_SETUP_TOOL("a virtual display (" << display.error() << ")");
  if (testing_support::run_shell("command -v xdotool").status != 0)
    SUITE_MISSING_SETUP_TOOL("xdotool");

  // Under the address sanitizer the display's own libraries (D-Bus, the GL driver)
  // keep small buffers to the end, which the leak check would turn into exit code 1.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window appears under its name (polled: a slow machine takes longer).
  std::string found;
  for (int i = 0; i < 300 && found.empty(); ++i) {
    found = testing_support::run_shell("xdotool search --name '^Tamblin$' 2>/dev/null").output;
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(found.empty()) << "no window named Tamblin";
  const std::string window_id = found.substr(0, found.find('\n'));
  const auto wm_class = testing_support::run_shell("xprop -id " + window_id + " WM_CLASS");
  EXPECT_NE(wm_class.output.find("com.orvathsoftware.tamblin"), std::string::npos)
      << wm_class.output;

  // A termination request reaches SDL as a quit, as the window manager's close does.
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(
      std::filesystem::exists(dir.path() / "orvath-software" / "tamblin" / "window-geometry"));
}

// The program's companion host scans from the start; the vocals stem then opens the real
// Ludmark from the build's "plugins" folder beside the program.
TEST(StandaloneCompanions, TheScanStartsWithTheHostAndTheVocalsStemOpensLudmark) {
  const std::filesystem::path program = TAMBLIN_PROGRAM;
  CompanionDiscovery discovery = CompanionDiscovery::for_program();
  discovery.probe.program = program;  // this test program is no probe child
  discovery.plugins_folder = program.parent_path() / "plugins";
  std::atomic<int> repaints{0};
  const std::unique_ptr<CompanionHost> host =
      start_companions([&repaints] { ++repaints; }, discovery);
  EXPECT_TRUE(host->slot_states()[0].scan_pending);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (host->scan_pending() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host->tick();
  }
  ASSERT_FALSE(host->scan_pending());
  EXPECT_GE(repaints.load(), 1);
  const CompanionSlotState vocals = host->slot_states()[0];
  EXPECT_TRUE(vocals.available && !vocals.scan_pending);

  auto insert = host->open_for_stem(StemKind::Vocals, std::nullopt, 120.0f, 48000, 1.0f);
  ASSERT_TRUE(insert) << insert.error();
  EXPECT_EQ((*insert)->plugin().descriptor().bundle_path,
            discovery.plugins_folder.value() / "Ludmark.vst3");
  EXPECT_TRUE(host->slot_states()[0].loaded);
  EXPECT_TRUE(host->slot_states()[0].editor_open);
  insert->reset();
  host->shutdown();
}

}  // namespace
}  // namespace tamblin::app
