/*
 * Checks how the installer cache picks its folder, names its files, decides that a saved file
 * still matches its download record, and deletes a file by product, version and platform. Tests
 * that touch the disk work in a temporary folder, and those that depend on environment variables
 * set them through a ScopedEnv.
 */
#include "update/installer_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "base/sha256.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "testing/temp_dir.h"

namespace update {
namespace {

using update_test::sha256_hex;
using update_test::write_file;

// The steps build on each other: HOME stays set while XDG_CACHE_HOME turns relative and is then
// cleared, so both cases fall back to .cache under HOME. Only with both gone is there an error.
TEST(UpdatesCacheDir, FollowsTheXdgCacheFolder) {
  update_test::ScopedEnv env;
  env.set("HOME", "/home/u");
  env.set("XDG_CACHE_HOME", "/var/cache/u");
  EXPECT_EQ(updates_cache_dir("tamblin").value(), "/var/cache/u/orvath-software/tamblin/updates");
  env.set("XDG_CACHE_HOME", "relative/cache");  // invalid by the XDG rules
  EXPECT_EQ(updates_cache_dir("tamblin").value(), "/home/u/.cache/orvath-software/tamblin/updates");
  env.set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(updates_cache_dir("tamblin").value(), "/home/u/.cache/orvath-software/tamblin/updates");
  env.set("HOME", nullptr);
  EXPECT_EQ(updates_cache_dir("tamblin").error(), "No user cache directory");
}

TEST(InstallerFileName, ProductVersionAndPlatformSuffix) {
  EXPECT_EQ(installer_file_name("tamblin", SemVer::parse("1.4.0").value(), Platform::WindowsX64),
            "tamblin-1.4.0-windows-x64-setup.exe");
  // Pre-release and build parts stay in the name, so 1.4.0-rc.1+7 and 1.4.0 get separate files.
  EXPECT_EQ(
      installer_file_name("tamblin", SemVer::parse("1.4.0-rc.1+7").value(), Platform::LinuxX64),
      "tamblin-1.4.0-rc.1+7-linux-x64.AppImage");
}

TEST(CachedInstallerMatches, OnlyARegularFileOfTheRecordsSizeAndDigest) {
  testing_support::TempDir dir;
  const std::string bytes(70'000, 'x');  // more than one 64 KiB read
  const auto good = dir / "good";
  write_file(good, bytes);
  std::filesystem::create_symlink(good, dir / "link");
  std::filesystem::create_directory(dir / "folder");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  // Same length as the intact file, with the difference in byte 70,000, past the first 65,536: a
  // digest over the first read alone would miss it.
  write_file(dir / "changed", std::string(69'999, 'x') + "y");

  Download record;
  record.size = bytes.size();
  record.sha256 = sha256_hex(bytes);
  std::string upper = record.sha256;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::uint64_t size;
    std::string sha256;
    bool matches;
  };
  // The link row carries the intact file's own size and digest, so only its being a link can rule
  // it out. The fifo has no writer, so a plain blocking open for reading would hang the test.
  const Case cases[] = {
      {"intact file", good, record.size, record.sha256, true},
      {"one byte shorter than the record", good, record.size + 1, record.sha256, false},
      {"one byte changed", dir / "changed", record.size, record.sha256, false},
      {"digest in upper case", good, record.size, upper, false},
      {"link to an intact file", dir / "link", record.size, record.sha256, false},
      {"folder", dir / "folder", 4096, record.sha256, false},
      {"fifo", dir / "fifo", 0, sha256_hex(""), false},
      {"missing", dir / "missing", record.size, record.sha256, false},
  };
  for (const Case& c : cases) {
    // All rows share one expectation, so the name tells which row failed.
    SCOPED_TRACE(c.name);
    Download d = record;
    d.size = c.size;
    d.sha256 = c.sha256;
    EXPECT_EQ(cached_installer_matches(c.path, d), c.matches);
  }
}

TEST(RemoveCachedInstaller, DeletesThatVersionsFileAndIgnoresAMissingOne) {
  testing_support::TempDir dir;
  update_test::ScopedEnv env;
  // Puts the cache inside the temporary folder, so the deletions below can't reach the user's real
  // one.
  env.set("XDG_CACHE_HOME", dir.path().c_str());
  const auto folder = updates_cache_dir("tamblin").value();
  std::filesystem::create_directories(folder);
  write_file(folder / "tamblin-1.4.0-linux-x64.AppImage", "installer");
  write_file(folder / "tamblin-1.5.0-linux-x64.AppImage", "newer");

  remove_cached_installer("tamblin", SemVer::parse("1.4.0").value(), Platform::LinuxX64);
  // Neither this version nor the next line's product has a file; 1.5.0 must survive a request made
  // for another product.
  remove_cached_installer("tamblin", SemVer::parse("0.9.0").value(), Platform::LinuxX64);
  remove_cached_installer("other", SemVer::parse("1.5.0").value(), Platform::LinuxX64);
  EXPECT_FALSE(std::filesystem::exists(folder / "tamblin-1.4.0-linux-x64.AppImage"));
  EXPECT_TRUE(std::filesystem::exists(folder / "tamblin-1.5.0-linux-x64.AppImage"));
}

}  // namespace
}  // namespace update
