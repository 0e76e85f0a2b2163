/*
 * Checks that a piece of work leaves no files in the user's home. The work runs in a death-test
 * child that gets an empty temporary home and a reduced environment, then lists what appeared
 * there and which new logs with its process id lie in /tmp. The verdict comes back to the parent
 * as the exit code, and the paths go to the child's stderr.
 */
#include "testing/private_home.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Child exit codes.
constexpr int kNothingWritten = 0;
constexpr int kSomethingWritten = 1;
constexpr int kWorkFailed = 2;
constexpr int kNoHome = 3;

// Variables outside these lists are dropped, among them the XDG ones, which could send writes past
// the watched home.
constexpr std::string_view kKeptNames[] = {"PATH", "LD_LIBRARY_PATH", "ORT_DYLIB_PATH", "TMPDIR"};
constexpr std::string_view kKeptPrefix = "SUITE_";
constexpr std::string_view kKeptSuffix = "SAN_OPTIONS";  // ASAN_, TSAN_, UBSAN_, LSAN_
constexpr std::string_view kProcessLogFolder = "/tmp";

bool kept(std::string_view name) {
  return std::ranges::find(kKeptNames, name) != std::end(kKeptNames) ||
         name.starts_with(kKeptPrefix) || name.ends_with(kKeptSuffix);
}

// Replaces the environment by a user's: the kept variables and HOME.
void become_user_environment(const fs::path& home) {
  // The pairs hold copies, because the views point into the environment that clearenv discards.
  std::vector<std::pair<std::string, std::string>> keep;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || !kept(text.substr(0, equals))) continue;
    keep.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  ::clearenv();
  for (const auto& [name, value] : keep) ::setenv(name.c_str(), value.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
}

// Names in the process-log folder that hold this process's id as a word of their own.
std::vector<std::string> process_logs() {
  const std::string id = std::to_string(::getpid());
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& e : fs::directory_iterator(kProcessLogFolder, ec)) {
    const std::string name = e.path().filename().string();
    for (std::size_t at = name.find(id); at != std::string::npos; at = name.find(id, at + 1)) {
      // A digit on either side means a longer number: id 123 is found in app-123.log but not in
      // app-1234.log. The search goes on after a miss, since the id may stand alone later in the
      // same name.
      const bool starts = at == 0 || !std::isdigit(static_cast<unsigned char>(name[at - 1]));
      const std::size_t end = at + id.size();
      const bool ends = end == name.size() || !std::isdigit(static_cast<unsigned char>(name[end]));
      if (starts && ends) {
        found.push_back(e.path().string());
        break;
      }
    }
  }
  std::ranges::sort(found);
  return found;
}

[[noreturn]] void run_in_child(const HomeWork& work, const std::vector<std::string>& allowed) {
  std::string pattern = (fs::temp_directory_path() / "home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a private home\n");
    std::_Exit(kNoHome);
  }
  const fs::path home(pattern);
  become_user_environment(home);
  // Taken before the work, so that logs already lying there under the same id are not blamed on
  // it.
  const std::vector<std::string> logs_before = process_logs();
  work(home);
  std::vector<std::string> written = home_entries(home, allowed);
  for (const std::string& log : process_logs())
    if (std::ranges::find(logs_before, log) == logs_before.end()) written.push_back(log);
  for (const std::string& path : written) std::fprintf(stderr, "written: %s\n", path.c_str());
  std::error_code ec;
  fs::remove_all(home, ec);
  // The parent does not see assertions that fail in the child, so the exit code must carry them.
  // They take precedence over written files.
  const bool failed = ::testing::Test::HasFailure();
  if (failed) std::fprintf(stderr, "the work failed an assertion\n");
  // _Exit does not flush stdio, so buffered messages would be lost without this.
  std::fflush(nullptr);
  // Without destructors: the runtime's threads may still run.
  std::_Exit(failed ? kWorkFailed : written.empty() ? kNothingWritten : kSomethingWritten);
}

}  // namespace

std::vector<std::string> home_entries(const fs::path& home,
                                      const std::vector<std::string>& allowed) {
  std::vector<std::string> found;
  std::error_code ec;
  // An error ends the walk, so a home that does not exist gives an empty list.
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(home).string();
    // With ".cache/app" allowed, the entry itself, ".cache/app/x" below it and its parent ".cache"
    // pass. ".cache/apple" is reported, because the slash is part of the comparison.
    const bool inside_allowed = std::ranges::any_of(allowed, [&](const std::string& a) {
      return relative == a || relative.starts_with(a + "/") || a.starts_with(relative + "/");
    });
    if (!inside_allowed) found.push_back(relative);
  }
  std::ranges::sort(found);
  return found;
}

void expect_nothing_written_at_home(const HomeWork& work, const std::vector<std::string>& allowed) {
  // The child starts anew from the test binary instead of a fork: an earlier test
  // may have loaded and started the very libraries under watch.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_in_child(work, allowed), ::testing::ExitedWithCode(kNothingWritten), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace testing_support
