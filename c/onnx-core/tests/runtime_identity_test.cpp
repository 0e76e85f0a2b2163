/*
 * Checks how a runtime library is found and how its identity is established. Lookup turns an
 * explicit path or an ordered list of folders into one file, or into an error that lists what was
 * tried. Identity is a canonical path, a size and a lowercase SHA-256, which can be measured from
 * a file, built from configured text, or verified against the file later. Most tests create small
 * files in a temporary folder and compare whole error texts, so a change of wording in the library
 * shows up here.
 */
#include "onnx/runtime_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "onnx/runtime_lookup.h"
#include "test_files.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and truncates an existing file, which lets a test change a
// library's content in place by calling it again.
void touch(const fs::path& path, std::string_view content = "library bytes") {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // In a helper, ASSERT leaves the helper and not the test; the caller goes on with the failure
  // recorded.
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

std::string unavailable_text(const std::string& message) {
  return "model runtime unavailable: " + message;
}

TEST(RuntimeRequest, AddsEachDirectoryOnce) {
  onnx::RuntimeRequest request;
  request.add_search_dir("/a/b");
  request.add_search_dir("/c");
  request.add_search_dir("/a/b");
  // Paths compare by their elements, so the doubled separator makes no new entry. The first
  // spelling and the first position are kept.
  request.add_search_dir("/a//b");
  EXPECT_EQ(request.search_dirs, (std::vector<fs::path>{"/a/b", "/c"}));
}

// Pure path building: nothing has to exist under /r. The order matters, as the search takes the
// first candidate that is a file.
TEST(RuntimeRequest, LinuxCandidatesArePlatformFolderThenPlainName) {
  EXPECT_EQ(onnx::runtime_platform_candidates("/r"),
            (std::vector<fs::path>{"/r/linux-x64/libonnxruntime.so.1", "/r/libonnxruntime.so.1"}));
}

class Locate : public testing::Test {
 protected:
  testing_support::TempDir dir;
};

// The folder added to the search does hold a library, so falling back to a search would succeed.
// An explicit path that is wrong has to stay an error, or a caller could silently get another
// library than the one named.
TEST_F(Locate, ExplicitPathThatIsNotAFileFailsWithoutSearching) {
  touch(dir / "a/libonnxruntime.so.1");
  onnx::RuntimeRequest request;
  request.explicit_path = dir.path();
  request.add_search_dir(dir / "a");
  auto located = onnx::locate_runtime_library(request);
  ASSERT_FALSE(located.has_value());
  EXPECT_EQ(
      error_text(located.error()),
      unavailable_text("explicit ONNX Runtime library is not a file: " + dir.path().string()));

  request.explicit_path = dir / "a/libonnxruntime.so.1";
  // Once the explicit path is a file, it comes back as given.
  EXPECT_EQ(onnx::locate_runtime_library(request), *request.explicit_path);
}

TEST_F(Locate, FirstDirectoryAndFirstCandidateWin) {
  touch(dir / "a/linux-x64/libonnxruntime.so.1");
  touch(dir / "b/libonnxruntime.so.1");
  touch(dir / "b/linux-x64/libonnxruntime.so.1");
  onnx::RuntimeRequest request;
  // A folder that does not exist is passed over without an error. After it, `b` wins over `a`
  // because it was added first, and inside `b` the platform folder wins over the plain name.
  request.add_search_dir(dir / "missing");
  request.add_search_dir(dir / "b");
  request.add_search_dir(dir / "a");
  EXPECT_EQ(onnx::locate_runtime_library(request), dir / "b/linux-x64/libonnxruntime.so.1");
}

TEST_F(Locate, NotFoundListsEveryCandidateInOrder) {
  fs::create_directories(dir / "a/libonnxruntime.so.1");  // a folder is not a library
  onnx::RuntimeRequest request;
  request.add_search_dir(dir / "a");
  request.add_search_dir(dir / "b");
  // Two folders with two candidates each give four paths in search order. A request without
  // folders has nothing to list and gets a text of its own.
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  EXPECT_EQ(error_text(onnx::locate_runtime_library(request).error()),
            unavailable_text("ONNX Runtime binary was not found. Searched: " + a +
                             "/linux-x64/libonnxruntime.so.1, " + a + "/libonnxruntime.so.1, " + b +
                             "/linux-x64/libonnxruntime.so.1, " + b + "/libonnxruntime.so.1"));
  EXPECT_EQ(error_text(onnx::locate_runtime_library({}).error()),
            unavailable_text(
                "ONNX Runtime binary was not found. Searched: no supported platform candidates"));
}

// Unlike the functions above, resolve() returns its message without the "model runtime
// unavailable: " prefix, so the texts here are compared without unavailable_text().
TEST_F(Locate, LookupRecordReplacesTheLibraryKeepsFoldersOnceAndGivesBareTexts) {
  touch(dir / "b/libonnxruntime.so.1");
  auto lookup =
      onnx::RuntimeLookup{}.with_directory(dir / "a").with_directory(dir / "b").with_directory(dir /
                                                                                               "a");
  EXPECT_EQ(lookup.request.search_dirs, (std::vector<fs::path>{dir / "a", dir / "b"}));
  // `a` was never created, so the search goes on to `b`.
  EXPECT_EQ(lookup.resolve(), dir / "b/libonnxruntime.so.1");

  lookup = std::move(lookup).with_library_text((dir / "gone.so").string());
  // Replaces the library set by text one line above; the error names other.so, not gone.so. An
  // explicit library also takes precedence over the folders, although `b` could still be found.
  lookup = std::move(lookup).with_library_path(dir / "other.so");
  EXPECT_EQ(lookup.resolve().error(),
            "explicit ONNX Runtime library is not a file: " + (dir / "other.so").string());
  EXPECT_EQ(onnx::RuntimeLookup{}.resolve().error(),
            "ONNX Runtime binary was not found. Searched: no supported platform candidates");
}

TEST(RuntimeIdentity, ConfiguredTextIsCheckedLikeAMeasuredIdentity) {
  // Only the form is checked: no file is created for this path, and 7 bytes with a digest of 64
  // equal letters are accepted.
  auto identity = onnx::runtime_identity_from_text("/lib/x.so", 7, std::string(64, 'e'));
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, (onnx::RuntimeIdentity{"/lib/x.so", 7, std::string(64, 'e')}));
  EXPECT_EQ(
      error_text(onnx::runtime_identity_from_text("/lib/x.so", 7, std::string(64, 'E')).error()),
      unavailable_text("exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"));
}

TEST(RuntimeIdentity, MeasureMatchesStatAndSha256sum) {
  // The fake and the real runtime are compared with what the system's own tools say, so the
  // expected values do not come from the code under test.
  for (const fs::path& library : {onnx_test::fake_runtime_ok(), onnx_test::real_runtime_path()}) {
    SCOPED_TRACE(library.string());
    if (library == onnx_test::real_runtime_path()) {
      // A missing real runtime fails the test instead of skipping it.
      ASSERT_TRUE(onnx_test::real_runtime_present());
    }
    auto identity = onnx::RuntimeIdentity::measure(library);
    ASSERT_TRUE(identity.has_value()) << identity.error();
    const std::string quoted = testing_support::shell_quoted(identity->path);
    // -L makes stat follow links and report the file behind them. The command ends its output with
    // a newline, hence the one added to the number.
    EXPECT_EQ(std::to_string(identity->bytes) + "\n",
              testing_support::run_shell("stat -L -c %s " + quoted).output);
    // sha256sum prints the digest, then the file name; the first 64 characters are the digest.
    EXPECT_EQ(identity->sha256,
              testing_support::run_shell("sha256sum " + quoted).output.substr(0, 64));
    EXPECT_EQ(identity->path, fs::canonical(library));
  }
}

TEST(RuntimeIdentity, MeasureResolvesLinksAndRefusesWhatIsNoFile) {
  testing_support::TempDir dir;
  touch(dir / "real.so", "abc");
  fs::create_symlink(dir / "real.so", dir / "link.so");
  auto identity = onnx::RuntimeIdentity::measure(dir / "link.so");
  ASSERT_TRUE(identity.has_value()) << identity.error();
  // The identity names the file behind the link, so two links to one library measure as the same
  // library.
  EXPECT_EQ(identity->path, fs::canonical(dir / "real.so"));
  EXPECT_EQ(identity->bytes, 3u);
  EXPECT_EQ(identity->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  EXPECT_EQ(error_text(onnx::resolve_runtime_library(dir / "gone.so").error()),
            unavailable_text("exact ONNX Runtime library " + (dir / "gone.so").string() +
                             " cannot be resolved: No such file or directory"));
  // A folder does resolve, so it passes the first step and is refused by the second, with its
  // canonical path in the text.
  EXPECT_EQ(error_text(onnx::RuntimeIdentity::measure(dir.path()).error()),
            unavailable_text("exact ONNX Runtime library is not a file: " +
                             fs::canonical(dir.path()).string()));
  touch(dir / "empty.so", "");
  // Measuring applies the same format rule as configured text: an empty file has a valid digest,
  // but its size of 0 is refused.
  EXPECT_EQ(
      error_text(onnx::RuntimeIdentity::measure(dir / "empty.so").error()),
      unavailable_text("exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"));
  // Hashing alone reports an io error, with another prefix and without the path.
  EXPECT_EQ(error_text(onnx::hash_file_sha256(dir / "gone.so").error()),
            "model runtime io error: No such file or directory");
}

TEST(RuntimeIdentity, FormatNeedsNonzeroSizeAndLowercaseHex) {
  const std::string good(64, 'a');
  struct Case {
    std::uint64_t bytes;
    std::string sha256;
    bool ok;
  };
  // The accepted digests have exactly 64 characters from 0-9 and a-f. The refused ones miss by one
  // step each: size 0, capitals, one character less, one more, and a `g` at the right length.
  const Case cases[] = {
      {1, good, true},
      {1, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {0, good, false},
      {1, std::string(64, 'A'), false},
      {1, std::string(63, 'a'), false},
      {1, std::string(65, 'a'), false},
      {1, std::string(63, 'a') + "g", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sha256);
    // The path "/x" is never opened; the check works on the three values alone.
    auto result = onnx::RuntimeIdentity::check_format({"/x", c.bytes, c.sha256});
    EXPECT_EQ(result.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(error_text(result.error()),
                unavailable_text(
                    "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"));
    }
  }
}

TEST(RuntimeIdentity, VerifyReportsExpectedThenActual) {
  testing_support::TempDir dir;
  touch(dir / "lib.so", "abc");
  auto identity = onnx::RuntimeIdentity::measure(dir / "lib.so");
  ASSERT_TRUE(identity.has_value());
  // An unchanged file verifies; the later steps reuse this identity as the expectation while the
  // file changes beneath it.
  EXPECT_TRUE(onnx::RuntimeIdentity::verify(*identity).has_value());

  // One more byte changes both size and digest. The message gives the recorded pair first, 3
  // bytes, and then the pair found now, 4 bytes.
  touch(dir / "lib.so", "abcd");
  const std::string abcd = "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589";
  EXPECT_EQ(
      error_text(onnx::RuntimeIdentity::verify(*identity).error()),
      unavailable_text("exact ONNX Runtime integrity failed at " + identity->path.string() +
                       ": expected 3 bytes/" + identity->sha256 + ", actual 4 bytes/" + abcd));
  fs::remove(dir / "lib.so");
  // A file that is gone is an Io error, not an integrity failure, so callers can tell a missing
  // library from a changed one.
  EXPECT_EQ(onnx::RuntimeIdentity::verify(*identity).error().kind,
            onnx::ModelRuntimeError::Kind::Io);
}

}  // namespace
