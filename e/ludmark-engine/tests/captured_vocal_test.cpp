// Captured takes kept in the user's private cache folder: empty captures write
// nothing, successive captures get successive names, and a folder that is not
// private to the user is refused.

#include "ludmark/api/pluginconvert/captured_vocal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace fs = std::filesystem;

// Points the cache folder at a temporary one for the test's lifetime.
struct CacheHome {
  testing_support::TempDir dir;
  std::string previous;
  bool had = false;
  CacheHome() {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old, had = true;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  }
  ~CacheHome() {
    if (had) {
      ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
  fs::path folder() const { return dir / "cache" / "orvath-ludmark-plugin"; }
};

TEST(CapturedVocal, TakesLandInAPrivateFolderUnderSuccessiveNames) {
  CacheHome home;
  auto runtime = RenderRuntime::create(EngineConfig{});
  ASSERT_TRUE(runtime);
  const pcm::CancelToken cancel;
  auto empty = write_captured_vocal(**runtime, {}, 48000, cancel);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Captured vocal track is empty");
  EXPECT_FALSE(fs::exists(home.folder()));

  const std::vector<float> take(480, 0.25f);
  auto first = write_captured_vocal(**runtime, take, 48000, cancel);
  auto second = write_captured_vocal(**runtime, take, 48000, cancel);
  ASSERT_TRUE(first && second) << (first ? second.error() : first.error());
  EXPECT_EQ(first->parent_path(), home.folder());
  const std::string a = first->filename(), b = second->filename();
  const std::string pid = "captured-vocal-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(a.rfind(pid, 0), 0u);
  ASSERT_EQ(b.rfind(pid, 0), 0u);
  EXPECT_EQ(std::stoull(b.substr(pid.size())), std::stoull(a.substr(pid.size())) + 1);
  EXPECT_EQ(fs::file_size(*first), fs::file_size(*second));
  struct stat info {};
  ASSERT_EQ(::stat(home.folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder others may write into could be handed a planted take.
  fs::permissions(home.folder(), fs::perms::others_write, fs::perm_options::add);
  auto refused = write_captured_vocal(**runtime, take, 48000, cancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("Failed creating plugin cache dir: ", 0), 0u);
}

}  // namespace
}  // namespace ludmark
