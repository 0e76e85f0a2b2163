/*
 * Tests how the runtime library is searched for and checked, and how model files are read against
 * an expected size and digest. The folder tests work on path text alone, while the others write
 * small files into a temporary directory and compute their digests with hex_of. Expected lists and
 * messages are compared whole, so a change in search order or wording shows up here.
 */
#include "onnx/model_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/sha256.h"
#include "onnx/packed_model.h"
#include "test_files.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces an existing file. A failed ASSERT_NE returns from
// this helper without stopping the calling test.
void write(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

// Computes the lower-case hex digest of the text, so the expected digests follow from the contents
// written by the tests.
std::string hex_of(std::string_view content) {
  return base::lower_hex(onnx::sha256_digest(std::as_bytes(std::span(content))));
}

TEST(RuntimeSearchDirs, NearestFirstThreePerLevelWithoutRepeats) {
  const auto dirs = onnx::runtime_search_dirs("/opt/app/models/btc-170/btc-170-log-cqt.onnx");
  // Gives the position of a folder in the search order; a folder that is absent yields
  // dirs.size().
  const auto at = [&](const fs::path& p) {
    return std::find(dirs.begin(), dirs.end(), p) - dirs.begin();
  };
  ASSERT_GE(dirs.size(), 6u);
  EXPECT_EQ(dirs[0], "/opt/app/models/btc-170/btc-170-log-cqt.onnx/Frameworks");
  EXPECT_EQ(dirs[1], "/opt/app/models/btc-170/btc-170-log-cqt.onnx/models/onnxruntime");
  EXPECT_EQ(dirs[2], "/opt/app/models/btc-170/btc-170-log-cqt.onnx/onnxruntime");
  EXPECT_EQ(dirs[3], "/opt/app/models/btc-170/Frameworks");
  // models/onnxruntime is reached from "models" (as its onnxruntime folder) before
  // the installation folder would list it again.
  EXPECT_LT(at("/opt/app/models/onnxruntime"), at("/opt/app/Frameworks"));
  // The level "models" lists this folder third, at index 8, ahead of /opt/app/Frameworks at index
  // 9. The level /opt/app then produces the same path again, and the count of one shows that the
  // repeat was dropped.
  EXPECT_EQ(std::count(dirs.begin(), dirs.end(), fs::path("/opt/app/models/onnxruntime")), 1);

  const auto model = onnx::runtime_search_dirs("/x/models/basic-pitch-onnx/model.onnx");
  ASSERT_GE(model.size(), 3u);
  EXPECT_EQ(model.front(), "/x/models/basic-pitch-onnx/model.onnx/Frameworks");
  EXPECT_EQ(model[3], "/x/models/basic-pitch-onnx/Frameworks");
  // The climb includes the root directory, whose three folders close the list.
  EXPECT_EQ(std::vector<fs::path>(model.end() - 3, model.end()),
            (std::vector<fs::path>{"/Frameworks", "/models/onnxruntime", "/onnxruntime"}));
}

TEST(RuntimeFolders, EachProductsNamesUnderRootsAndAncestorsOnce) {
  // Names under every resource root, "" standing for the root itself.
  constexpr std::string_view kRootNames[] = {"models/onnxruntime", "onnxruntime", ""};
  // The second /r1 is deliberate: three roots with three names make nine folders, of which its
  // three are repeats, leaving six.
  const std::vector<fs::path> roots = {"/r1", "/r2", "/r1"};
  onnx::RuntimeRequest under_roots;
  onnx::add_root_runtime_folders(under_roots, roots, kRootNames);
  EXPECT_EQ(under_roots.search_dirs,
            (std::vector<fs::path>{"/r1/models/onnxruntime", "/r1/onnxruntime", "/r1",
                                   "/r2/models/onnxruntime", "/r2/onnxruntime", "/r2"}));

  // From a model's folder up: X/models/onnxruntime, reached again from X, stays once.
  constexpr std::string_view kAncestorNames[] = {"models/onnxruntime", "onnxruntime"};
  onnx::RuntimeRequest beside_model;
  // The trailing slash must not add a level of its own. Four levels with two names each make eight
  // folders, and one repeat leaves the seven expected below.
  onnx::add_ancestor_runtime_folders(beside_model, "/X/models/basic-pitch-onnx/", kAncestorNames);
  EXPECT_EQ(beside_model.search_dirs,
            (std::vector<fs::path>{"/X/models/basic-pitch-onnx/models/onnxruntime",
                                   "/X/models/basic-pitch-onnx/onnxruntime",
                                   "/X/models/models/onnxruntime", "/X/models/onnxruntime",
                                   "/X/onnxruntime", "/models/onnxruntime", "/onnxruntime"}));
}

TEST(RuntimeFolders, AMissingRuntimeIsOneShortSentenceOtherFailuresKeepTheirText) {
  // Pairs an error with the text the user should see for it.
  struct Case {
    onnx::ModelRuntimeError error;
    std::string shown;
  };
  const std::string missing = onnx::runtime_missing_sentence(true);
  // The 3000 filler characters stand for a long list of searched paths, which belongs in the log
  // and not in the message shown.
  const Case cases[] = {
      {onnx::ModelRuntimeError::not_found("ONNX Runtime binary was not found. Searched: " +
                                          std::string(3000, 'x')),
       missing},
      {onnx::ModelRuntimeError::unavailable("explicit ONNX Runtime library is not a file: /y"),
       "explicit ONNX Runtime library is not a file: /y"},
      {onnx::ModelRuntimeError::io(std::make_error_code(std::errc::permission_denied)),
       "model runtime io error: Permission denied"},
  };
  for (const Case& c : cases) {
    // Capturing has to begin before the call, because runtime_failure_text writes the log to
    // stderr while it builds its result.
    testing::internal::CaptureStderr();
    EXPECT_EQ(onnx::runtime_failure_text(c.error, missing, "test"), c.shown);
    // Only the search's full text goes to the log.
    const std::string log = testing::internal::GetCapturedStderr();
    const bool searched = c.error.kind == onnx::ModelRuntimeError::Kind::NotFound;
    EXPECT_EQ(log, searched ? "test: " + c.error.message + "\n" : "");
  }
  EXPECT_EQ(missing,
            "ONNX Runtime was not found next to the plug-in "
            "(Contents/Resources/onnxruntime).");
  EXPECT_EQ(onnx::runtime_missing_sentence(false),
            "ONNX Runtime was not found next to the program (resources/onnxruntime).");
}

class PinnedSearch : public testing::Test {
 protected:
  testing_support::TempDir dir;
};

TEST_F(PinnedSearch, SearchedLibrariesNeedThePinnedIdentityExplicitOnesDoNot) {
  write(dir / "near/libonnxruntime.so.1", "planted by someone");
  write(dir / "far/linux-x64/libonnxruntime.so.1", "the pinned build");
  onnx::RuntimeRequest request;
  // The order matters: near is searched first, so the wrong file there is met before the pinned
  // one.
  request.add_search_dir(dir / "near");
  request.add_search_dir(dir / "far");
  const onnx::PinnedFile pinned{16,
                                "0000000000000000000000000000000000000000000000000000000000000000"};
  const std::string pinned_hex = hex_of("the pinned build");
  // Sixteen is the length of "the pinned build"; the file in near has 18 bytes and so differs in
  // size already.
  const onnx::PinnedFile good{16, pinned_hex};

  auto found = onnx::locate_pinned_runtime(request, good);
  ASSERT_TRUE(found) << found.error();
  // The path found is compared in canonical form, so a temporary directory reached through a
  // symlink does not upset the test.
  EXPECT_EQ(found->path, fs::canonical(dir / "far/linux-x64/libonnxruntime.so.1"));
  EXPECT_EQ(found->sha256, pinned_hex);

  // Nothing pinned, or another build pinned: every searched file is refused.
  for (const auto& refused_with : {std::optional<onnx::PinnedFile>{}, std::optional(pinned)}) {
    auto none = onnx::locate_pinned_runtime(request, refused_with);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, onnx::ModelRuntimeError::Kind::NotFound);
    const std::string near = (dir / "near/libonnxruntime.so.1").string();
    const std::string far = (dir / "far/linux-x64/libonnxruntime.so.1").string();
    // The message first lists the candidates in search order, with the linux-x64 subfolder ahead
    // of the folder itself, and then names those that existed but were refused. These names fit a
    // Linux x64 build.
    EXPECT_EQ(none.error().message,
              "ONNX Runtime binary was not found. Searched: " +
                  (dir / "near/linux-x64/libonnxruntime.so.1").string() + ", " + near + ", " + far +
                  ", " + (dir / "far/libonnxruntime.so.1").string() +
                  "; not the pinned ONNX Runtime build: " + near + ", " + far);
  }

  // The user's own choice is taken as it is, pinned or not.
  request.explicit_path = dir / "near/libonnxruntime.so.1";
  auto chosen = onnx::locate_pinned_runtime(request, std::nullopt);
  ASSERT_TRUE(chosen) << chosen.error();
  // The digest is measured for an explicit library too, even though there is no pin to compare it
  // with.
  EXPECT_EQ(chosen->sha256, hex_of("planted by someone"));
  // The search folders in the request still hold the pinned build, so this failure also shows that
  // a bad explicit path does not fall back to searching.
  request.explicit_path = dir.path();
  auto folder = onnx::locate_pinned_runtime(request, good);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message,
            "explicit ONNX Runtime library is not a file: " + dir.path().string());
}

TEST_F(PinnedSearch, NoFolderNoCandidate) {
  // With neither a search folder nor an explicit path there are no candidates, and a fixed phrase
  // takes the place of the list.
  auto none = onnx::locate_pinned_runtime({}, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "ONNX Runtime binary was not found. Searched: no supported platform candidates");
}

TEST(ReadCheckedModel, SizeThenDigestThenBytes) {
  testing_support::TempDir dir;
  const std::string model = "model bytes";
  write(dir / "m.onnx", model);
  using Kind = onnx::ModelCheckError::Kind;
  auto good = onnx::read_checked_model(dir / "m.onnx", model.size(), hex_of(model));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->size(), model.size());

  struct Case {
    const char* what;
    std::uint64_t bytes;
    std::string sha256;
    Kind kind;
  };
  // Both size cases pass the right digest, so the size alone must cause the refusal. "model bytez"
  // is as long as the real content, so that case gets past the size check and fails on the digest.
  const Case cases[] = {
      {"one byte short", model.size() - 1, hex_of(model), Kind::Size},
      {"one byte more", model.size() + 1, hex_of(model), Kind::Size},
      {"another digest", model.size(), hex_of("model bytez"), Kind::Digest},
      {"no digest trusted", model.size(), "", Kind::Digest},
  };
  for (const Case& c : cases) {
    auto r = onnx::read_checked_model(dir / "m.onnx", c.bytes, c.sha256);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, c.kind) << c.what;
  }
  // The expected size and digest are correct here, which leaves the absent file as the cause.
  auto missing = onnx::read_checked_model(dir / "none.onnx", model.size(), hex_of(model));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::Unreadable);
  EXPECT_EQ(missing.error().message,
            "ONNX model file was not found: " + (dir / "none.onnx").string());
}

TEST(ReadCheckedModel, PackedTwinIsUnpackedAndChecked) {
  const fs::path packed = onnx_test::model_path("identity_stride4.onnx.opak");
  const auto plain = onnx_test::read_bytes(onnx_test::model_path("identity.onnx"));
  const std::string hex = base::lower_hex(onnx::sha256_digest(plain));
  // The expected size and digest are those of the plain model, not of the packed file, since the
  // check applies to the unpacked bytes.
  auto bytes = onnx::read_checked_model(packed, plain.size(), hex);
  ASSERT_TRUE(bytes) << static_cast<int>(bytes.error().kind) << bytes.error().message;
  EXPECT_EQ(*bytes, plain);
  // A header claiming another digest is refused by the unpacker, before decoding.
  auto other = onnx::read_checked_model(packed, plain.size(), hex_of("x"));
  ASSERT_FALSE(other);
  // Unreadable instead of Digest shows that the refusal came from unpacking and not from the later
  // comparison.
  EXPECT_EQ(other.error().kind, onnx::ModelCheckError::Kind::Unreadable);
}

}  // namespace
