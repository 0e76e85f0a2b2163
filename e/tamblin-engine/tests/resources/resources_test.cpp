/*
 * Checks how the engine finds its resource folders, its chord and separation models, and the ONNX
 * Runtime library. Tests fill a FakeEnvironment, turn it into a ResourceEnvironment with get(),
 * and hand that to the lookup under test, so variables and program folders come from the test and
 * not from the process. Candidate files are laid out in a temporary folder, and the result is
 * compared as an exact path or an exact error text. Order matters throughout: an explicit variable
 * comes first and its failure is final, then folders are tried in a fixed sequence.
 */
#include "tamblin/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "demix/model_spec.h"
#include "demix_test/stand_in_models.h"
#include "testing/temp_dir.h"

using namespace tamblin;

namespace {

namespace fs = std::filesystem;

// Plain fields that a test edits between lookups. Each get() is a snapshot, so a test calls it
// again after every change.
struct FakeEnvironment {
  std::map<std::string, std::string> values;
  std::optional<fs::path> program_folder;
  std::optional<fs::path> bundle_resources;

  ResourceEnvironment get() const {
    ResourceEnvironment env;
    // The map is captured by value, so the callback stays valid after the fake is changed or
    // destroyed. An absent name gives nullopt, which stays distinct from a variable set to an
    // empty string.
    env.variable = [values = values](const char* name) -> std::optional<std::string> {
      auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
    env.program_folder = program_folder;
    env.bundle_resources = bundle_resources;
    return env;
  }
};

// Creates the parent folders first, because an ofstream does not create them and would fail
// silently here. An existing file is overwritten.
void touch(const fs::path& path, const std::string& content = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TEST(ResourceRoots, ProgramFolderThenDataAndConfigFolders) {
  FakeEnvironment env;
  env.program_folder = "/opt/X/bin";
  env.values = {{"HOME", "/home/u"}, {"XDG_DATA_DIRS", "/a:/b"}};
  // Each program folder yields three entries: its resources child, that child's models folder,
  // then the folder itself; the sibling Resources folder repeats the pattern. With XDG_DATA_HOME
  // unset the user's data folder falls back to HOME/.local/share, and XDG_DATA_DIRS is split at
  // the colon in order. The config folders come last.
  const std::vector<fs::path> expected = {
      "/opt/X/bin/resources",
      "/opt/X/bin/resources/models",
      "/opt/X/bin",
      "/opt/X/Resources/resources",
      "/opt/X/Resources/resources/models",
      "/opt/X/Resources",
      "/home/u/.local/share/tamblin/resources",
      "/a/tamblin/resources",
      "/b/tamblin/resources",
      "/usr/lib/vst3/Tamblin.vst3/Contents/Resources",
      "/home/u/.config/tamblin",
      "/home/u/.config/tamblin/resources",
  };
  EXPECT_EQ(resource_roots(env.get()), expected);

  env.values["TAMBLIN_RESOURCES"] = "/opt/X/bin/resources";  // equal to the next: dropped
  env.values["XDG_CONFIG_HOME"] = "/cfg";
  const auto roots = resource_roots(env.get());
  EXPECT_EQ(roots.front(), "/opt/X/bin/resources");
  EXPECT_EQ(roots[1], "/opt/X/bin/resources/models");
  // XDG_CONFIG_HOME replaces HOME/.config, so the last entry moves from /home/u/.config to /cfg.
  EXPECT_EQ(roots.back(), "/cfg/tamblin/resources");

  // The plug-in's own bundle follows the variable, before the host's folders.
  env.bundle_resources = "/p/tamblin_plugin.vst3/Contents/Resources";
  const auto in_bundle = resource_roots(env.get());
  // The variable's folder is at index 0 and again at index 4 as the program's own: with the
  // bundle's three entries between them, the two equal paths are both kept. The variable adds just
  // the folder it names, without a models child.
  const std::vector<fs::path> head = {
      "/opt/X/bin/resources", "/p/tamblin_plugin.vst3/Contents/Resources/resources",
      "/p/tamblin_plugin.vst3/Contents/Resources/resources/models",
      "/p/tamblin_plugin.vst3/Contents/Resources", "/opt/X/bin/resources"};
  // Fatal on purpose: with fewer than five entries, begin() + 5 below would run past the end.
  ASSERT_GE(in_bundle.size(), head.size());
  EXPECT_EQ(std::vector<fs::path>(in_bundle.begin(), in_bundle.begin() + 5), head);
}

TEST(ChordModelPath, NeedsBothFilesOfThePair) {
  testing_support::TempDir dir;
  FakeEnvironment env;
  env.values["TAMBLIN_RESOURCES"] = (dir / "r1").string();
  env.program_folder = dir / "bin";
  touch(dir / "r1/btc-170/btc-170-log-cqt.onnx");  // half a pair: passed over
  touch(dir / "bin/resources/btc-170/btc-170-log-cqt.onnx");
  touch(dir / "bin/resources/btc-170/btc-170-cqt.onnx");
  // The variable's folder r1 is searched first but holds one file of two, so the search moves on
  // to the program's folder. The returned path is that of the log-cqt file; its partner is
  // expected beside it.
  EXPECT_EQ(chord_model_path(env.get()), dir / "bin/resources/btc-170/btc-170-log-cqt.onnx");

  // This path names a real file whose partner is absent. The lookup reports that instead of
  // falling back to the complete pair that still exists under bin/resources.
  env.values["TAMBLIN_CHORD_MODEL_PATH"] = (dir / "r1/btc-170/btc-170-log-cqt.onnx").string();
  EXPECT_EQ(chord_model_path(env.get()).error(),
            "TAMBLIN_CHORD_MODEL_PATH is missing btc-170 model pair.");
  // Dropping every variable and the program folder takes both temporary folders out of the search,
  // which leads to the general not-found text.
  env.values.clear();
  env.program_folder.reset();
  EXPECT_EQ(chord_model_path(env.get()).error(),
            "Could not find bundled BTC-170 chord recognition model.");
}

TEST(SeparationModelPath, ExplicitVariableAndTheUnconfiguredBuild) {
  testing_support::TempDir dir;
  FakeEnvironment env;
  env.values["TAMBLIN_SEPARATION_MODEL_PATH"] = (dir / "none.onnx").string();
  EXPECT_EQ(separation_model_path(env.get()).error(),
            "TAMBLIN_SEPARATION_MODEL_PATH does not point to a model file: " +
                (dir / "none.onnx").string());
  // The file holds a single byte and is still accepted: this lookup goes by existence, not by
  // content.
  touch(dir / "mine.onnx");
  env.values["TAMBLIN_SEPARATION_MODEL_PATH"] = (dir / "mine.onnx").string();
  EXPECT_EQ(separation_model_path(env.get()), dir / "mine.onnx");

  env.values.erase("TAMBLIN_SEPARATION_MODEL_PATH");
  env.values["TAMBLIN_RESOURCES"] = dir.path().string();
  touch(dir / "models/htdemucs-6s/htdemucs_6s_fp16weights.onnx");
  auto found = separation_model_path(env.get());
  // Whether the spec carries a digest depends on the build, so both outcomes are spelled out and
  // the test holds in either.
  if (demix::HTDEMUCS_6S.digest.empty()) {
    // A build that names no model trusts no file it could find.
    EXPECT_EQ(found.error(),
              "Could not find bundled HTDemucs 6-stem model "
              "(models/htdemucs-6s/htdemucs_6s_fp16weights.onnx).");
  } else {
    EXPECT_EQ(found, dir / "models/htdemucs-6s/htdemucs_6s_fp16weights.onnx");
  }
}

// A job's missing-model text names the absolute folder to fill: the first resource
// folder's models/htdemucs-6s.
TEST(SeparationModelPath, TheJobsTextNamesTheFolderToFill) {
  FakeEnvironment env;
  env.program_folder = fs::path("/opt/tamblin/bin");
  EXPECT_EQ(separation_model_folder(env.get()), fs::path("/opt/tamblin/bin/resources/models/htdemucs-6s"));
  // The variable outranks the program folder, so the folder to fill changes with it. The trailing
  // slash adds no extra separator to the result.
  env.values["TAMBLIN_RESOURCES"] = "/srv/res/";
  EXPECT_EQ(separation_model_folder(env.get()), fs::path("/srv/res/models/htdemucs-6s"));
  // Checked for an empty digest, where the lookup fails whatever is on disk; with a digest the
  // outcome would depend on the files present.
  if (demix::HTDEMUCS_6S.digest.empty()) {
    EXPECT_EQ(separation_model_for_job(env.get()).error(),
              "Could not find bundled HTDemucs 6-stem model "
              "(models/htdemucs-6s/htdemucs_6s_fp16weights.onnx). Put "
              "htdemucs_6s_fp16weights.onnx in /srv/res/models/htdemucs-6s.");
  }
  // A wrong explicit path gets its own message without the advice on which folder to fill, since
  // filling that folder would not help while the variable is set.
  env.values["TAMBLIN_SEPARATION_MODEL_PATH"] = "/none.onnx";
  EXPECT_EQ(separation_model_for_job(env.get()).error(),
            "TAMBLIN_SEPARATION_MODEL_PATH does not point to a model file: /none.onnx");
}

// Puts a placeholder model three folders deep (M, models, htdemucs-6s), so that tests can plant
// runtimes at different distances above it. Only the model's path matters to these lookups, not
// its content.
class RuntimeForModel : public testing::Test {
 protected:
  void SetUp() override {
    model = dir / "M/models/htdemucs-6s/model.onnx";
    touch(model);
  }
  testing_support::TempDir dir;
  fs::path model;
  FakeEnvironment env;
};

TEST_F(RuntimeForModel, ExplicitLibraryMustExistAndIsTrustedAsGiven) {
  env.values["ORT_DYLIB_PATH"] = "/nope";
  fs::create_directories(dir / "M/models/htdemucs-6s/onnxruntime");
  // A genuine runtime lies right beside the model, so the error below proves that a bad explicit
  // path is not papered over by the search.
  fs::create_symlink(demix_test::real_runtime_path(),
                     dir / "M/models/htdemucs-6s/onnxruntime/libonnxruntime.so.1");
  EXPECT_EQ(onnx_runtime_for_model(model, env.get()).error(),
            "explicit ONNX Runtime library is not a file: /nope");

  touch(dir / "custom.so", "any build the user names");
  env.values["ORT_DYLIB_PATH"] = (dir / "custom.so").string();
  auto exact = onnx_runtime_for_model(model, env.get());
  ASSERT_TRUE(exact.has_value()) << exact.error();
  // The result is a resolved path, so the expected value is made canonical too; the temporary
  // folder may itself be reached through a link.
  EXPECT_EQ(exact->path, fs::canonical(dir / "custom.so"));
  // The size of the text written above: "any build the user names" is 24 characters.
  EXPECT_EQ(exact->bytes, 24u);
}

TEST_F(RuntimeForModel, SearchClimbsTheModelsAncestorsAndTakesOnlyThePinnedBuild) {
  // Planted in a folder beside the model: found first, but not the pinned build.
  touch(dir / "M/models/onnxruntime/libonnxruntime.so.1", "planted");
  // This lookup returns the error kind and the full search report, while onnx_runtime_for_model
  // below condenses the same failure into one sentence for the user.
  auto refused = find_runtime_for_model(model, env.get());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, onnx::ModelRuntimeError::Kind::NotFound);
  const std::string& text = refused.error().message;
  // The search starts at the model's own folder, so the first path reported lies below htdemucs-6s
  // even though no such folder exists.
  const fs::path first =
      dir / "M/models/htdemucs-6s/models/onnxruntime/linux-x64/libonnxruntime.so.1";
  EXPECT_TRUE(
      text.starts_with("ONNX Runtime binary was not found. Searched: " + first.string() + ", "))
      << text;
  // A file that was found but rejected still counts as NotFound; it is listed at the end, so the
  // reader can tell a wrong build from an absent one.
  EXPECT_TRUE(text.ends_with("; not the pinned ONNX Runtime build: " +
                             (dir / "M/models/onnxruntime/libonnxruntime.so.1").string()))
      << text;
  // The job's message is one short sentence naming the folder a packager fills.
  EXPECT_EQ(onnx_runtime_for_model(model, env.get()).error(),
            "ONNX Runtime was not found next to the program (resources/onnxruntime).");
  // Setting the bundle folder alone switches the wording from the program to the plug-in.
  env.bundle_resources = dir / "P.vst3/Contents/Resources";
  EXPECT_EQ(onnx_runtime_for_model(model, env.get()).error(),
            "ONNX Runtime was not found next to the plug-in (Contents/Resources/onnxruntime).");
  // The bundle's own runtime folder is searched.
  fs::create_directories(dir / "P.vst3/Contents/Resources/onnxruntime");
  fs::create_symlink(demix_test::real_runtime_path(),
                     dir / "P.vst3/Contents/Resources/onnxruntime/libonnxruntime.so.1");
  auto in_bundle = onnx_runtime_for_model(model, env.get());
  ASSERT_TRUE(in_bundle.has_value()) << in_bundle.error();
  // The bundle holds a link, and the returned path is the link's target.
  EXPECT_EQ(in_bundle->path, fs::canonical(demix_test::real_runtime_path()));
  // Without this the bundle would remain a candidate and could answer the next lookup.
  env.bundle_resources.reset();

  fs::create_directories(dir / "M/onnxruntime/linux-x64");
  // A copy, not a link: a link would resolve to the same real path wherever it was found, and the
  // check below could not tell which folder supplied it. The planted file in M/models is nearer to
  // the model and must be passed over to reach this one.
  fs::copy_file(demix_test::real_runtime_path(),
                dir / "M/onnxruntime/linux-x64/libonnxruntime.so.1");
  auto exact = onnx_runtime_for_model(model, env.get());
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->path, fs::canonical(dir / "M/onnxruntime/linux-x64/libonnxruntime.so.1"));
}

}  // namespace
