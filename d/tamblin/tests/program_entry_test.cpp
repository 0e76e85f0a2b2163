/*
 * Checks how the program turns its argument list into an exit code, printed text and possibly a
 * window start. Most tests call the entry function in-process through a helper that captures both
 * streams and puts a recording callback in place of the window. Two others run the built program
 * in a shell, because a file-size limit and the real process exit code can only be seen there.
 * Exit code 2 means a malformed smoke request, 1 a run or window that failed, and 0 success.
 */
#include "tamblin_shell/program_entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/temp_dir.h"

namespace tamblin::shell {
namespace {
namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
  std::string err;
  // Two levels keep two cases apart: the outer one is empty when no window was started, the inner
  // one when it was started without a path. "--help" alone leaves the outer empty; no arguments at
  // all leave only the inner empty.
  std::optional<std::optional<std::string>> window;  // the start-up path, when started
};

// The default result is an expected without an error, so the window counts as started successfully
// unless a test passes a failure.
Outcome run(std::vector<std::string> args, std::expected<void, std::string> window_result = {}) {
  std::ostringstream out, err;
  Outcome r{};
  const int code = run_program(args, out, err, [&](const std::optional<std::string>& path) {
    // Assigning an empty path still fills the outer optional, so a start without a path is
    // recorded as a start.
    r.window = path;
    return window_result;
  });
  r.code = code;
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(ProgramEntry, ConsoleModesPrintTheirLines) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out,
            "Tamblin\n\nUsage: tamblin [<audio-or-project> | --acceptance-smoke "
            "--output-dir <directory> | --version | --help]\n");
  EXPECT_FALSE(help.window);

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tamblin 0.2.4\n");
  EXPECT_EQ(version.err, "");
}

TEST(ProgramEntry, WrongSmokeShapesPrintTheUsageLineAndExit2) {
  // Once the first word asks for the smoke test, a wrong remainder is an error and does not fall
  // through to the window.
  const std::vector<std::vector<std::string>> shapes = {
      {"--acceptance-smoke"},
      {"--acceptance-smoke", "--output-dir"},
      {"--acceptance-smoke", "--output-directory", "/tmp"},
      {"--acceptance-smoke", "--output-dir", "/tmp", "extra"},
      {"--acceptance-smoke", "/tmp"},
  };
  for (const auto& args : shapes) {
    const Outcome r = run(args);
    EXPECT_EQ(r.code, 2) << args.size();
    EXPECT_EQ(r.err, "Usage: tamblin --acceptance-smoke --output-dir <existing-directory>\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.window);
  }
}

TEST(ProgramEntry, SmokeFailureNamesTheMissingDirectory) {
  // The shape is right here and only the folder is missing, hence exit code 1 and not 2.
  const Outcome r = run({"--acceptance-smoke", "--output-dir", "/nonexistent"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "Tamblin acceptance smoke failed: acceptance output directory does not exist: "
            "/nonexistent\n");
}

// A regular file is no output folder; a failed smoke run leaves no intermediate.
TEST(ProgramEntry, SmokeFailuresSayWhatIsWrongAndLeaveNoIntermediate) {
  testing_support::TempDir dir;
  std::ofstream(dir / "file.txt") << "x";
  const Outcome file = run({"--acceptance-smoke", "--output-dir", (dir / "file.txt").string()});
  EXPECT_EQ(file.code, 1);
  EXPECT_EQ(file.err,
            "Tamblin acceptance smoke failed: acceptance output directory is not a "
            "directory: " +
                (dir / "file.txt").string() + "\n");

  // The export cannot replace a folder standing where "mix.wav" goes.
  fs::create_directories(dir / "out" / "mix.wav" / "inside");
  // The folder in the way is not empty, so it cannot simply be removed or renamed over.
  const Outcome blocked = run({"--acceptance-smoke", "--output-dir", (dir / "out").string()});
  EXPECT_EQ(blocked.code, 1);
  EXPECT_FALSE(fs::exists(dir / "out" / ".source-smoke.wav"));
}

// The program ignores SIGXFSZ: under a file-size limit the smoke test fails with
// "File too large" and exit code 1 instead of being killed mid-write, and neither
// its intermediate nor a temporary is left.
TEST(ProgramEntry, ProgramUnderAFileSizeLimitFailsCleanly) {
  testing_support::TempDir dir;
  fs::create_directories(dir / "out");
  // The limit is inherited by the program. It allows a few kilobytes, while the finished mix takes
  // 207572 bytes, so writing must hit it.
  const std::string command = "ulimit -f 8; '" + std::string(TAMBLIN_PROGRAM) +
                              "' --acceptance-smoke --output-dir '" + (dir / "out").string() +
                              "' 2> '" + (dir / "stderr.txt").string() + "'";
  const int status = std::system(("sh -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A program killed by a signal would show up as 128 plus the signal number, not as 1.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(dir / "stderr.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("File too large"), std::string::npos) << text.str();
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(ProgramEntry, EverythingElseStartsTheWindowWithTheStartupPath) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> path;
  };
  // A console mode counts only as the sole argument and in exact case. Otherwise the first
  // argument decides: one beginning with "--" gives no path, anything else is passed on byte for
  // byte, including an empty string and invalid UTF-8.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"--help", "x"}, std::nullopt},
      {{"--version", "--help"}, std::nullopt},
      {{"--unknown", "song.wav"}, std::nullopt},
      {{"song.wav", "--version"}, "song.wav"},
      {{""}, ""},
      {{"\xff\xfe.wav"}, "\xff\xfe.wav"},
      {{"--Help"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 0);
    // Must stop the test on failure, since the next line dereferences the value.
    ASSERT_TRUE(r.window);
    EXPECT_EQ(*r.window, c.path);
    EXPECT_EQ(r.out, "");
  }
  const Outcome failed = run({"song.wav"}, std::unexpected(std::string("no display")));
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, "Tamblin could not start: no display\n");
}

TEST(ProgramEntry, ThisBuildSaysPlainlyThatThereIsNoWindow) {
  std::ostringstream out, err;
  const std::vector<std::string> none;
  EXPECT_EQ(run_program(none, out, err, window_not_built()), 1);
  EXPECT_EQ(err.str(), "Tamblin could not start: the window is not built yet\n");
}

// The built program, end to end: exit codes, the report and what stays on disk.
TEST(ProgramEntry, ProgramRunsTheSmokeTestIntoAnEmptyFolder) {
  testing_support::TempDir dir;
  // Kept outside the output folder, so the listing below sees only what the program wrote.
  const std::string out_file = (dir / "stdout.txt").string();
  fs::create_directories(dir / "out");
  const std::string command = std::string("'") + TAMBLIN_PROGRAM +
                              "' --acceptance-smoke --output-dir '" + (dir / "out").string() +
                              "' > '" + out_file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out_file);
  std::stringstream text;
  text << in.rdbuf();
  // The duration agrees with the file size checked below: 51882 frames at 44100 a second last
  // 1176.46 ms.
  EXPECT_EQ(text.str(),
            "{\n"
            "  \"exportDurationMs\": 1176,\n"
            "  \"exportFormat\": \"wav\",\n"
            "  \"product\": \"tamblin\",\n"
            "  \"schema\": \"tamblin.acceptance-smoke.v1\",\n"
            "  \"sourceCount\": 1,\n"
            "  \"version\": \"0.2.4\",\n"
            "  \"waveformPoints\": 640\n"
            "}\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out"))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mix.wav", "report.json"}));
  // 44-byte header, then 51882 stereo 16-bit frames.
  EXPECT_EQ(fs::file_size(dir / "out" / "mix.wav"), 44u + 51882u * 4u);
}

}  // namespace
}  // namespace tamblin::shell
