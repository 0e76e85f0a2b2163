/*
 * Pins where transcription finds its model files and the ONNX Runtime library, and what it says
 * when one is missing. Root folders feed the model lookup, the found model's folder and the roots
 * feed the runtime search, and resolve_transcription_models joins the two. The order of the
 * folders is part of the contract, so whole lists or their ends are compared. Model files here are
 * four bytes of text, because resolving does not load them, whereas the runtime has to be a real
 * library.
 */
#include "grumbolt/service/transcribe/model_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/program_path.h"
#include "scoped_env.h"
#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

namespace fs = std::filesystem;

// The size equals the length of the text touch writes by default. The digest is not that of the
// file, yet the lookup reports such a model as ready, so resolving does not compare digests; it
// only quotes the expected one in its message.
const pitch::ModelFileIdentity kTrusted{4, std::string(64, 'a')};

void touch(const fs::path& path, std::string_view bytes = "onnx") {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the next line looks for them.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Call this before isolate, which unsets ORT_DYLIB_PATH; afterwards a library chosen through that
// variable would be lost. An empty variable counts as unset.
fs::path real_runtime() {
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) return env;
  return fs::path(GRUMBOLT_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
}

// Points every root variable at `dir`, so that no file of the machine is found.
void isolate(test::ScopedEnv& env, const fs::path& dir) {
  test::isolate_model_lookup(env, dir);
  env.unset("ORT_DYLIB_PATH");
}

TEST(ResourceRoots, VariableRootExecutableFoldersThenDataFolders) {
  const auto e = base::running_executable_folder();
  ASSERT_TRUE(e);
  const fs::path r = e->parent_path() / "Resources";
  test::ScopedEnv env;
  env.set("GRUMBOLT_RESOURCES", "/opt/bass");
  env.set("XDG_DATA_HOME", "/home/u/data");
  // The empty entry between the two colons must add no root. Roots are listed whether or not the
  // folders exist, so made-up paths will do here.
  env.set("XDG_DATA_DIRS", "/a::/b");
  EXPECT_EQ(resource_roots(),
            (std::vector<fs::path>{"/opt/bass", *e / "resources", *e / "resources/models", *e,
                                   r / "resources", r / "resources/models", r,
                                   "/home/u/data/Grumbolt/resources", "/a/Grumbolt/resources",
                                   "/b/Grumbolt/resources"}));

  // Unset: the list starts at the executable; an equal neighbour is dropped.
  env.unset("GRUMBOLT_RESOURCES");
  EXPECT_EQ(resource_roots().front(), *e / "resources");
  // The variable now names the same folder as the first executable root. It must appear once, so
  // the second entry is already the models folder.
  env.set("GRUMBOLT_RESOURCES", (*e / "resources").string());
  const auto roots = resource_roots();
  ASSERT_GE(roots.size(), 2u);
  EXPECT_EQ(roots[0], *e / "resources");
  EXPECT_EQ(roots[1], *e / "resources/models");

  // Inside a plug-in bundle its own Resources come before every other root.
  const fs::path bundle = "/home/u/.vst3/Grumbolt.vst3/Contents/Resources";
  env.set("GRUMBOLT_RESOURCES", "/opt/bass");
  const auto in_bundle = resource_roots(bundle);
  ASSERT_GE(in_bundle.size(), 4u);
  // The comparison stops after four entries: the bundle's two folders, then the variable, then the
  // first executable root, which is enough to show that the usual list follows the bundle.
  EXPECT_EQ(std::vector<fs::path>(in_bundle.begin(), in_bundle.begin() + 4),
            (std::vector<fs::path>{bundle / "resources", bundle, "/opt/bass", *e / "resources"}));
}

TEST(RuntimeSearch, ModelFolderAndAncestorsFirstThenRootsWithoutRepeats) {
  test::ScopedEnv env;
  env.unset("ORT_DYLIB_PATH");
  const fs::path x = "/srv/x";
  const auto request =
      runtime_search_for_model(x / "models/basic-pitch-onnx/model.onnx", {"/opt/r", x / "models"});
  const std::vector<fs::path> first(request.search_dirs.begin(), request.search_dirs.begin() + 5);
  // For each folder from the model upwards the walk adds its models/onnxruntime and then its
  // onnxruntime. At /srv/x the first of these is x/models/onnxruntime, already added one level
  // below, so only x/onnxruntime is new and comes fifth.
  EXPECT_EQ(first, (std::vector<fs::path>{x / "models/basic-pitch-onnx/models/onnxruntime",
                                          x / "models/basic-pitch-onnx/onnxruntime",
                                          x / "models/models/onnxruntime", x / "models/onnxruntime",
                                          x / "onnxruntime"}));
  const std::vector<fs::path> last(request.search_dirs.end() - 4, request.search_dirs.end());
  // x/models adds only itself: its two runtime folders came from the walk.
  EXPECT_EQ(last, (std::vector<fs::path>{"/opt/r/models/onnxruntime", "/opt/r/onnxruntime",
                                         "/opt/r", x / "models"}));
  // The two slices leave the middle of the list unchecked; comparing the sizes rules out repeats
  // there as well.
  const std::set<fs::path> unique(request.search_dirs.begin(), request.search_dirs.end());
  EXPECT_EQ(unique.size(), request.search_dirs.size());
  EXPECT_FALSE(request.explicit_path);

  env.set("ORT_DYLIB_PATH", "/lib/ort.so");
  // The variable travels separately from the folders, as explicit_path, so that the resolver can
  // treat a bad value as an error and not just search on.
  EXPECT_EQ(runtime_search_for_model("/m/model.onnx", {}).explicit_path, fs::path("/lib/ort.so"));
}

TEST(ModelLookup, ExplicitFileThenRootsInOrder) {
  testing_support::TempDir dir;
  // Folder one holds only a CREPE file and folder two only Basic Pitch files, so each lookup has
  // to pass over a root without a match. In two, the candidate under models/ comes before the one
  // directly below the root.
  const fs::path one = dir / "one", two = dir / "two";
  touch(two / "models/basic-pitch-onnx/model.ort");
  touch(two / "basic-pitch-onnx/model.onnx");
  touch(dir / "explicit.ONNX");
  touch(dir / "explicit.bin");
  touch(one / "crepe-onnx/full.onnx");
  touch(dir / "crepe.ort");

  struct Case {
    const char* what;
    std::optional<fs::path> explicit_path;
    std::optional<fs::path> want;
  };
  // An explicit model path that is missing, a folder or of another extension is passed over
  // silently, and the roots still decide. ORT_DYLIB_PATH behaves differently: a bad value there
  // ends the resolution with an error.
  const Case basic_pitch[] = {
      {"roots in order, candidates in order", std::nullopt,
       two / "models/basic-pitch-onnx/model.ort"},
      {"explicit file in any letter case", dir / "explicit.ONNX", dir / "explicit.ONNX"},
      {"explicit file of another extension", dir / "explicit.bin",
       two / "models/basic-pitch-onnx/model.ort"},
      {"explicit file missing", dir / "none.onnx", two / "models/basic-pitch-onnx/model.ort"},
      {"explicit folder", dir / "two", two / "models/basic-pitch-onnx/model.ort"},
  };
  for (const Case& c : basic_pitch) {
    const ModelStatus s = resolve_basic_pitch_model({{one, two}, c.explicit_path}, kTrusted);
    EXPECT_EQ(s.path, c.want) << c.what;
    EXPECT_TRUE(s.available) << c.what;
    EXPECT_EQ(s.message, "Basic Pitch ONNX model is ready (SHA-256 " + kTrusted.sha256 + ").");
    EXPECT_EQ(s.model_id, "basic-pitch-onnx");
    EXPECT_EQ(s.format, "onnx");
  }

  const ModelStatus crepe = resolve_crepe_model({{two, one}, dir / "crepe.ort"}, kTrusted);
  EXPECT_EQ(crepe.path, one / "crepe-onnx/full.onnx");  // ".ort" is not a CREPE file
  EXPECT_EQ(crepe.model_id, "crepe-onnx-full-v1.1.0");
  EXPECT_EQ(crepe.message, "CREPE full ONNX v1.1.0 is ready (SHA-256 " + kTrusted.sha256 + ").");

  // Nothing there, or a build that trusts no model file: not available.
  const ModelStatus none = resolve_basic_pitch_model({{one}, std::nullopt}, kTrusted);
  EXPECT_EQ(none, (ModelStatus{"onnx", "basic-pitch-onnx",
                               "Basic Pitch ONNX model is not available in the explicitly "
                               "configured model paths.",
                               std::nullopt, false}));
  // The files in two do exist here; the empty identity alone makes the model unavailable.
  EXPECT_FALSE(resolve_basic_pitch_model({{two}, std::nullopt}, {}).available);
  const ModelStatus no_crepe = resolve_crepe_model({{two}, std::nullopt}, kTrusted);
  EXPECT_FALSE(no_crepe.path);
  EXPECT_EQ(no_crepe.message,
            "CREPE full ONNX v1.1.0 is not available in the explicitly configured model paths.");
}

TEST(TranscriptionModels, MissingModelAndRuntimeTexts) {
  testing_support::TempDir dir;
  // Fetched before isolate clears the variable it may come from.
  const fs::path library = real_runtime();
  test::ScopedEnv env;
  isolate(env, dir.path());
  const TrustedModels trusted{kTrusted, kTrusted};

  // One sentence naming where the file belongs; the tried files go to the log.
  auto missing = resolve_transcription_models(trusted, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Basic Pitch ONNX model missing: not found next to the program "
            "(resources/models/basic-pitch-onnx/model.onnx).");
  // The bundle folder does not exist. Passing it changes only the wording, from the program's
  // folder to the plug-in's.
  auto missing_in_bundle = resolve_transcription_models(trusted, dir / "B.vst3/Contents/Resources");
  ASSERT_FALSE(missing_in_bundle);
  EXPECT_EQ(missing_in_bundle.error(),
            "Basic Pitch ONNX model missing: not found next to the plug-in "
            "(Contents/Resources/models/basic-pitch-onnx/model.onnx).");

  const fs::path model = dir / "resources/models/basic-pitch-onnx/model.onnx";
  // From here each step supplies one more piece, so the error moves from the model to the runtime
  // and then disappears. The order of the steps matters, since they share one folder.
  touch(model);
  // A library in a searched folder that is not the pinned build is never taken.
  touch(dir / "resources/models/basic-pitch-onnx/onnxruntime/libonnxruntime.so.1", "planted");
  // The planted file has the right name in the first folder level searched, so it is its content
  // that gets it refused, and the answer is the same as if no library were there.
  auto planted = resolve_transcription_models(trusted, std::nullopt);
  ASSERT_FALSE(planted);
  EXPECT_EQ(planted.error(),
            "ONNX Runtime was not found next to the program (resources/onnxruntime).");

  // An explicit folder fails even though a library lies in a searched folder.
  env.set("ORT_DYLIB_PATH", dir.path().string());
  auto folder = resolve_transcription_models(trusted, std::nullopt);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "explicit ONNX Runtime library is not a file: " + dir.path().string());

  // The user's library: the model found, no CREPE model and no error for it.
  env.set("ORT_DYLIB_PATH", library.string());
  auto found = resolve_transcription_models(trusted, std::nullopt);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->basic_pitch, model);
  // The result holds the resolved path, and a versioned library name is often a symbolic link, so
  // the expected side is resolved too.
  EXPECT_EQ(found->runtime.path, fs::canonical(library));
  EXPECT_EQ(found->runtime.sha256.size(), 64u);
  EXPECT_FALSE(found->crepe);

  touch(dir / "explicit-crepe.onnx");
  // CREPE is optional: the lookup above succeeds without it, and naming a file only fills in the
  // extra field.
  env.set("ORVATH_SOFTWARE_CREPE_ONNX", (dir / "explicit-crepe.onnx").string());
  auto with_crepe = resolve_transcription_models(trusted, std::nullopt);
  ASSERT_TRUE(with_crepe) << with_crepe.error();
  EXPECT_EQ(with_crepe->crepe, dir / "explicit-crepe.onnx");
}

// A bundle copied anywhere, no variable naming a file: its own Resources hold the
// model and the runtime, and both are found there.
TEST(TranscriptionModels, TheBundleAloneHoldsTheModelAndTheRuntime) {
  testing_support::TempDir dir;
  const fs::path library = real_runtime();
  // Checked up front because copy_file throws when its source is missing, which would hide the
  // real cause.
  ASSERT_TRUE(fs::is_regular_file(library)) << library;
  test::ScopedEnv env;
  isolate(env, dir.path());
  const fs::path resources = dir / "vst3/Grumbolt.vst3/Contents/Resources";
  const fs::path model = resources / "models/basic-pitch-onnx/model.onnx";
  touch(model);
  const TrustedModels trusted{kTrusted, kTrusted};
  // Resolving first without a library shows that none is picked up from the machine, so the one
  // found later can only be the copy in the bundle.
  auto no_runtime = resolve_transcription_models(trusted, resources);
  ASSERT_FALSE(no_runtime);
  EXPECT_EQ(no_runtime.error(),
            "ONNX Runtime was not found next to the plug-in (Contents/Resources/onnxruntime).");

  fs::create_directories(resources / "onnxruntime");
  // copy_file follows a symbolic link and copies the library itself, so the resolved path stays
  // inside the bundle and the last check can tell the copy from the source.
  fs::copy_file(library, resources / "onnxruntime/libonnxruntime.so.1");
  auto found = resolve_transcription_models(trusted, resources);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->basic_pitch, model);
  EXPECT_EQ(found->runtime.path, fs::canonical(resources / "onnxruntime/libonnxruntime.so.1"));
}

}  // namespace
}  // namespace grumbolt
