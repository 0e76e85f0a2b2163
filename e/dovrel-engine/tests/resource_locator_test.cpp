// The keyboard engine's resource roots and the lookups over them, on folders
// made by the test (model files are placeholders: only their names count here).

#include "dovrel/infra/resource_locator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/program_path.h"
#include "onnx/runtime_locator.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

using testing_support::ScopedEnv;

// Parent folders come first because an output stream does not create them. The temporary stream
// closes at the end of its statement, so the file is complete before the next lookup.
void touch(const fs::path& path, const std::string& content = "placeholder") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

TEST(KeyboardResourceRoots, Order) {
  testing_support::TempDir dir;
  const fs::path exe = *base::running_executable_folder();
  // This folder is never created, yet it stays first in the list: roots are candidates and are not
  // checked for existence. The four variables are set so that the machine's own environment cannot
  // change the result.
  ScopedEnv resources("DOVREL_RESOURCES", (dir / "missing").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  ScopedEnv shared("XDG_DATA_DIRS", "/opt/share:/usr/share");
  const std::vector<fs::path> want = {dir / "missing",
                                      exe / "resources",
                                      exe,
                                      exe.parent_path() / "Resources" / "resources",
                                      exe.parent_path() / "Resources",
                                      dir / "config/dovrel",
                                      dir / "data/dovrel/resources",
                                      "/opt/share/dovrel/resources",
                                      "/usr/share/dovrel/resources"};
  EXPECT_EQ(resource_roots(), want);

  // A plug-in's own bundle comes right after the variable, before the host's folders.
  const fs::path bundle = "/x/Dovrel.vst3/Contents/Resources";
  std::vector<fs::path> in_bundle = want;
  // Inserting at index 1 keeps the variable's folder at index 0. The nine roots become eleven, and
  // the executable's own resources move from index 1 to 3.
  in_bundle.insert(in_bundle.begin() + 1, {bundle / "resources", bundle});
  EXPECT_EQ(resource_roots(bundle), in_bundle);
}

TEST(KeyboardModels, ChordPairsSeparationAndTheNoteModel) {
  testing_support::TempDir dir;
  touch(dir / "a/models/btc-170/btc-170-log-cqt.onnx");  // its front end is missing
  touch(dir / "b/btc-170/btc-170-log-cqt.onnx.opak");
  touch(dir / "b/btc-170/btc-170-cqt.onnx");
  const std::vector<fs::path> roots = {dir / "a", dir / "b"};
  // Root a comes first but holds only half of the pair, so the search goes on to b. The models
  // folder level is optional, as b has none, and the path found keeps its .opak ending.
  EXPECT_EQ(find_chord_model(roots), dir / "b/btc-170/btc-170-log-cqt.onnx.opak");
  EXPECT_EQ(find_chord_model({dir / "a"}), std::nullopt);

  auto separation = locate_separation_model(roots);
  ASSERT_FALSE(separation);
  EXPECT_EQ(separation.error(),
            "Piano separation requires the local separation model. Choose Keyboard recording for a "
            "solo take.");

  // A build that trusts no note model finds none, even where one lies.
  touch(dir / "a/basic-pitch-onnx/model.onnx");
  // The empty digest alone makes this fail: the same file in the same roots is found further down,
  // once a digest is passed.
  auto note_model = locate_basic_pitch_model(roots, "");
  ASSERT_FALSE(note_model);
  EXPECT_EQ(note_model.error(),
            "Basic Pitch ONNX model is not available in the explicitly configured model paths.");
  EXPECT_EQ(basic_pitch_ready_text(), "Basic Pitch ONNX model is ready (SHA-256 " +
                                          pitch::configured_basic_pitch_identity().sha256 + ").");

  // DOVREL_RESOURCES comes first, and a model there wins over every other root.
  const std::string digest(64, 'a');
  touch(dir / "first/models/basic-pitch-onnx/model.ort");
  {
    // The roots are built from the environment when resource_roots() is called, so the variable
    // must be set before it. The block ends the override before the next lookups.
    ScopedEnv resources("DOVREL_RESOURCES", (dir / "first").c_str());
    EXPECT_EQ(locate_basic_pitch_model(resource_roots(), digest),
              dir / "first/models/basic-pitch-onnx/model.ort");
  }
  EXPECT_EQ(locate_basic_pitch_model(roots, digest), dir / "a/basic-pitch-onnx/model.onnx");
  // The whole file name has to match; beginning with model.onnx is not enough.
  touch(dir / "c/models/basic-pitch-onnx/model.onnx.bak");
  EXPECT_FALSE(locate_basic_pitch_model({dir / "c"}, digest));
}

TEST(KeyboardRuntime, FoldersOnceExplicitFirstSearchedOnlyWhenPinned) {
  testing_support::TempDir dir;
  const std::vector<fs::path> roots = {dir / "r", dir / "r", dir / "s"};
  // The repeated root adds nothing: three roots give four folders, not six, in order of first
  // appearance.
  EXPECT_EQ(runtime_folders(roots),
            (std::vector<fs::path>{dir / "r/onnxruntime", dir / "r/models/onnxruntime",
                                   dir / "s/onnxruntime", dir / "s/models/onnxruntime"}));

  touch(dir / "r/onnxruntime/libonnxruntime.so.1", "not the pinned build");
  {
    // An explicit path that names a folder is an error of its own; the lookup does not fall back
    // to the roots.
    ScopedEnv library("ORT_DYLIB_PATH", dir.path().c_str());
    auto folder = locate_onnx_runtime(roots);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(),
              "explicit ONNX Runtime library is not a file: " + dir.path().string());
  }
  {
    // An explicit choice is taken as it is, though the search below refuses this same file as not
    // the pinned build.
    const fs::path chosen = dir / "r/onnxruntime/libonnxruntime.so.1";
    ScopedEnv library("ORT_DYLIB_PATH", chosen.c_str());
    auto explicit_one = locate_onnx_runtime(roots);
    ASSERT_TRUE(explicit_one) << explicit_one.error();
    // The expected path is canonical too, so a temporary folder reached through a link still
    // compares equal.
    EXPECT_EQ(explicit_one->path, fs::canonical(chosen));
  }
  // Without an explicit path the roots are searched. A value inherited from the caller's
  // environment would decide the result instead.
  ScopedEnv none("ORT_DYLIB_PATH", nullptr);
  auto searched = find_onnx_runtime(roots);
  ASSERT_FALSE(searched);
  EXPECT_EQ(searched.error().kind, onnx::ModelRuntimeError::Kind::NotFound);
  // Searching backwards from position 0 can match only there, so this tests that the message
  // starts with the text.
  EXPECT_EQ(searched.error().message.rfind("ONNX Runtime binary was not found. Searched: ", 0), 0u);
  EXPECT_NE(searched.error().message.find("; not the pinned ONNX Runtime build: " +
                                          (dir / "r/onnxruntime/libonnxruntime.so.1").string()),
            std::string::npos);
  // The notice names the one folder a packager fills, in one short sentence.
  for (const bool in_bundle : {true, false}) {
    // The same failure has two forms: find_onnx_runtime lists the folders and refused files, while
    // this call gives only the short notice.
    auto shown = locate_onnx_runtime(roots, in_bundle);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), onnx::runtime_missing_sentence(in_bundle));
    EXPECT_LT(shown.error().size(), 160u);
  }
}

}  // namespace
}  // namespace dovrel
