#include "update/install_handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "support/files.h"
#include "support/processes.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace update {
namespace {

using update_test::eventually;
using update_test::read_file;
using update_test::sha256_hex;
using update_test::wait_for_file;

using namespace std::chrono_literals;

// A dummy installer: a script that writes "ran" into `marker`, saved as the cache
// saves files (0600, not executable).
struct DummyInstaller {
  std::filesystem::path path;
  std::filesystem::path marker;
  std::string bytes;

  DummyInstaller(const std::filesystem::path& folder, const std::string& name,
                 const std::filesystem::path& marker_path)
      : marker(marker_path) {
    std::filesystem::create_directories(folder);
    path = folder / name;
    bytes = "#!/bin/sh\necho ran > '" + marker.string() + "'\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  Download record() const {
    Download d;
    d.version = "1.4.0";
    d.size = bytes.size();
    d.sha256 = sha256_hex(bytes);
    return d;
  }
};

// The waiting script, its `sleep` between two looks at the parent and the installer it
// starts: the processes whose environment names `installer`.
std::vector<std::string> hand_off_processes(const std::filesystem::path& installer) {
  return update_test::processes_with(std::string(kInstallerVariable) + "=" + installer.string());
}

// The helper program as the updating process: it arms every hand-off, reports, and
// exits when its standard input is closed.
class ParentProcess {
 public:
  ParentProcess(const std::filesystem::path& cwd, const std::vector<DummyInstaller>& installers) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> args{UPDATE_HANDOFF_PARENT};
    for (const auto& i : installers) {
      args.push_back(i.path.string());
      args.push_back(std::to_string(i.record().size));
      args.push_back(i.record().sha256);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~ParentProcess() {
    if (pid_ > 0) exit_and_reap();
    if (stdout_ >= 0) ::close(stdout_);
  }

  // The reported lines up to and including "children: …".
  std::vector<std::string> report() {
    std::string text;
    char buffer[256];
    while (text.find("children:") == std::string::npos ||
           text.find('\n', text.find("children:")) == std::string::npos) {
      const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void exit_and_reap() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

// The installer starts only after the process that armed the hand-off has exited;
// paths that would change a shell command if spliced into one run nothing else; an
// installer changed after the hand-off is not started.
TEST(InstallHandoff, TheInstallerStartsOnlyAfterTheParentExitsAndPathsStayValues) {
  testing_support::TempDir dir;
  const std::vector<std::string> folder_names = {
      "plain",
      "x'; touch injected #",
      "$(touch injected)",
      "`touch injected`",
      "\"; touch injected; \"",
      "-n a b",
      "line\ntouch injected",
  };
  std::vector<DummyInstaller> installers;
  for (std::size_t i = 0; i < folder_names.size(); ++i) {
    installers.emplace_back(dir / "cache" / folder_names[i], "tamblin-1.4.0-linux-x64.AppImage",
                            dir / ("ran-" + std::to_string(i)));
  }
  DummyInstaller changed(dir / "cache/changed", "installer", dir / "ran-changed");
  installers.push_back(changed);

  ParentProcess parent(dir.path(), installers);
  const auto lines = parent.report();
  ASSERT_EQ(lines.size(), installers.size() + 1);
  for (std::size_t i = 0; i < installers.size(); ++i) EXPECT_EQ(lines[i], "armed") << i;
  EXPECT_EQ(lines.back(), "children: none");

  // Same size, one byte changed after the hand-off was armed.
  std::string altered = changed.bytes;
  altered[altered.size() - 2] = 'X';
  std::ofstream(changed.path, std::ios::binary) << altered;

  // The event that each waiting script has looked at the living parent and waits: it is
  // seen in its sleep. Nothing may have started.
  for (const auto& i : installers) {
    EXPECT_TRUE(eventually([&] {
      return std::ranges::count(hand_off_processes(i.path), "sleep") > 0;
    })) << i.path;
  }
  for (const auto& i : installers) EXPECT_FALSE(std::filesystem::exists(i.marker)) << i.path;

  parent.exit_and_reap();
  for (std::size_t i = 0; i + 1 < installers.size(); ++i) {
    ASSERT_TRUE(wait_for_file(installers[i].marker, 10s)) << installers[i].path;
    // The shell creates the marker before it writes into it.
    std::string ran = read_file(installers[i].marker);
    for (int wait = 0; wait < 500 && ran.empty(); ++wait) {
      std::this_thread::sleep_for(10ms);
      ran = read_file(installers[i].marker);
    }
    EXPECT_EQ(ran, "ran\n");
    EXPECT_NE(std::filesystem::status(installers[i].path).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
  }
  // The event that the changed installer's script has ended (after its check).
  EXPECT_TRUE(eventually([&] { return hand_off_processes(changed.path).empty(); }));
  EXPECT_FALSE(std::filesystem::exists(changed.marker));
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
}

TEST(InstallHandoff, AnInstallerThatFailsVerificationStartsNothing) {
  testing_support::TempDir dir;
  DummyInstaller good(dir / "cache", "installer", dir / "ran");
  std::filesystem::create_symlink(good.path, dir / "cache/link");
  std::string altered = good.bytes;
  altered[0] = '?';
  std::ofstream(dir / "cache/changed", std::ios::binary) << altered;

  for (const auto& path :
       {dir / "cache/changed", dir / "cache/link", dir / "cache/missing", dir / "cache"}) {
    EXPECT_EQ(start_install_handoff(path, good.record()).error(),
              "The saved installer failed verification.")
        << path;
  }
}

TEST(InstallHandoff, TheWindowsCommandIsKeptAsData) {
  EXPECT_EQ(kPowerShellHandoffScript.size(), 312u);
  const std::string relative = "System32/WindowsPowerShell/v1.0/powershell.exe";
  const std::pair<const char*, std::string> joins[] = {
      {"C:\\Windows\\", "C:\\Windows\\" + relative},
      {"C:\\Windows", "C:\\Windows\\" + relative},
      {"D:/Win/", "D:/Win/" + relative},
      {"", relative},
  };
  for (const auto& [root, expected] : joins) EXPECT_EQ(windows_shell_path(root), expected) << root;

  Download d;
  d.sha256 = std::string(64, 'a');
  EXPECT_EQ(windows_handoff_command(std::nullopt, 42, "C:\\x.exe", d).error(),
            "Windows system directory is unavailable.");
  const auto command = windows_handoff_command("C:\\Windows", 42, "C:\\x.exe", d).value();
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                      std::string(kPowerShellHandoffScript)}));
  EXPECT_EQ(command.environment, (std::vector<std::pair<std::string, std::string>>{
                                     {"ORVATH_UPDATE_PARENT", "42"},
                                     {"ORVATH_UPDATE_INSTALLER", "C:\\x.exe"},
                                     {"ORVATH_UPDATE_SHA", d.sha256}}));
}

}  // namespace
}  // namespace update
