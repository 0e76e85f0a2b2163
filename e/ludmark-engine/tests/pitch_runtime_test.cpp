// Where the pitch plug-in looks for the ONNX Runtime library, in which order, the
// texts a failed search gives, and the detector registry that keeps only a
// detector that opened.

#include "ludmark/api/pluginoutput/pitch_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ludmark/api/render_runtime.h"
#include "onnx/runtime_binding.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ludmark::EngineConfig;
using ludmark::RuntimeSearchPlaces;

// Follows the library search from its inputs to its outcome. pitch_runtime_lookup turns the
// configuration and the search places into a request, resolve() picks the first library present on
// disk, resolve_pitch_runtime adds the error texts and the binding, and create_pitch_detector
// wraps a failure as an analysis error. Most tests work on made-up folders and dummy files; one
// loads a real library, and the last covers the registry on its own.
constexpr const char* kHint =
    ". Supply an ONNX Runtime library via swift_f0.onnx_runtime or --ort-library.";

// One byte is enough, because the tests using these files check only which path is chosen and do
// not load it.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// Resources R, host program folder E (inside B/MacOS-style bundle B/bin) and the
// user's configuration folder C, all under one temporary folder.
struct Layout {
  // Must stay the first member: the three paths below are built from it, and members are
  // initialised in the order of declaration.
  testing_support::TempDir dir;
  fs::path r = dir / "res";
  fs::path e = dir / "host/bin";
  fs::path c = dir / "config";
  // The library from the environment and the plug-in's bundle are left empty; tests that need one
  // set it on the returned copy.
  RuntimeSearchPlaces places() const { return {std::nullopt, r, e, c, std::nullopt}; }
};

TEST(PitchRuntime, FoldersAreSearchedInTheirFixedOrderEachOnce) {
  Layout l;
  // The host's resources lie beside its program folder, so host/bin leads to host/Resources.
  const fs::path s = l.dir / "host/Resources";
  const fs::path p = l.c / "ludmark";
  // Fourteen folders: three from the resources, five from the host's Resources, four from the
  // program folder and two from the configuration. None of them exists on disk, so the list is
  // built without looking there.
  const std::vector<fs::path> expected = {l.r / "models/onnxruntime",
                                          l.r / "onnxruntime",
                                          l.r,
                                          s / "resources/models/onnxruntime",
                                          s / "resources/onnxruntime",
                                          s / "models/onnxruntime",
                                          s / "onnxruntime",
                                          s,
                                          l.e,
                                          l.e / "lib",
                                          l.e / "resources/models/onnxruntime",
                                          l.e / "resources/onnxruntime",
                                          p / "models/onnxruntime",
                                          p / "onnxruntime"};
  EXPECT_EQ(ludmark::pitch_runtime_lookup(EngineConfig{}, l.places()).request.search_dirs,
            expected);

  // Resources pointing at the program folder: that folder is listed once, in
  // its first place.
  RuntimeSearchPlaces twice = l.places();
  twice.resources = l.e;
  const auto dirs = ludmark::pitch_runtime_lookup(EngineConfig{}, twice).request.search_dirs;
  // The program folder would otherwise appear twice, at index 2 as the resources folder and again
  // after the host's Resources. Dropping the second entry leaves 13 of the 14.
  EXPECT_EQ(std::count(dirs.begin(), dirs.end(), l.e), 1);
  EXPECT_EQ(dirs[2], l.e);
  EXPECT_EQ(dirs.size(), expected.size() - 1);

  // The plug-in's own bundle offers the same folders, after the resources and
  // before the host's.
  RuntimeSearchPlaces in_bundle = l.places();
  in_bundle.bundle_resources = l.dir / "p/Ludmark.vst3/Contents/Resources";
  const fs::path b = *in_bundle.bundle_resources;
  std::vector<fs::path> bundled = expected;
  // Index 3 is just past the three resources entries, so the bundle's five folders land ahead of
  // the host's.
  bundled.insert(bundled.begin() + 3,
                 {b / "resources/models/onnxruntime", b / "resources/onnxruntime",
                  b / "models/onnxruntime", b / "onnxruntime", b});
  EXPECT_EQ(ludmark::pitch_runtime_lookup(EngineConfig{}, in_bundle).request.search_dirs, bundled);

  // Without any library, the log names every tried file in that order, with the
  // hint; the user reads one sentence naming the folder to fill.
  testing::internal::CaptureStderr();
  auto failed =
      ludmark::resolve_pitch_runtime(EngineConfig{}, l.places(), onnx::RuntimeBinding::process());
  // Ends the capture before the first ASSERT; a fatal failure leaves the test at once, and stderr
  // would otherwise stay captured.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(failed);
  std::string tried;
  for (const fs::path& d : expected) {
    // A folder can offer several candidate files, so the expected log is built from the same
    // candidate list as the search.
    for (const fs::path& f : onnx::runtime_platform_candidates(d))
      tried += (tried.empty() ? "" : ", ") + f.string();
  }
  EXPECT_EQ(log, "ludmark: ONNX Runtime binary was not found. Searched: " + tried + kHint + "\n");
  EXPECT_EQ(failed.error(),
            "ONNX Runtime was not found next to the program (resources/onnxruntime).");
  // The same failure with a bundle folder set: the sentence now points the user into the plug-in's
  // Contents/Resources.
  auto in_plugin =
      ludmark::resolve_pitch_runtime(EngineConfig{}, in_bundle, onnx::RuntimeBinding::process());
  ASSERT_FALSE(in_plugin);
  EXPECT_EQ(in_plugin.error(),
            "ONNX Runtime was not found next to the plug-in (Contents/Resources/onnxruntime).");
}

TEST(PitchRuntime, PlatformFolderBeatsPlainFileAndResourcesBeatTheHost) {
  Layout l;
  // The first two files share one search folder, r/onnxruntime, so only the order of candidates
  // within a folder separates them. The host's file lies in a later search folder.
  const fs::path platform = l.r / "onnxruntime/linux-x64/libonnxruntime.so.1";
  const fs::path plain = l.r / "onnxruntime/libonnxruntime.so.1";
  const fs::path host = l.e / "libonnxruntime.so.1";
  for (const fs::path& f : {platform, plain, host}) touch(f);
  // Built once and resolved three times: resolve() looks at the disk on each call, so removing the
  // winner brings up the next file.
  const auto lookup = ludmark::pitch_runtime_lookup(EngineConfig{}, l.places());
  EXPECT_EQ(lookup.resolve(), platform);
  fs::remove(platform);
  EXPECT_EQ(lookup.resolve(), plain);
  fs::remove(plain);
  EXPECT_EQ(lookup.resolve(), host);
}

TEST(PitchRuntime, ConfiguredLibraryThenEnvironmentWinOverEveryFolder) {
  Layout l;
  // A library the folder search would find, which shows that the environment and the configuration
  // really take precedence.
  touch(l.r / "libonnxruntime.so.1");
  const fs::path env_library = l.dir / "env/libonnxruntime.so.1";
  touch(env_library);
  RuntimeSearchPlaces places = l.places();
  places.ort_dylib_path = env_library.string();

  const auto from_env = ludmark::pitch_runtime_lookup(EngineConfig{}, places);
  // A library named by the environment replaces the folder list instead of being put in front of
  // it.
  EXPECT_TRUE(from_env.request.search_dirs.empty());
  EXPECT_EQ(from_env.resolve(), env_library);

  EngineConfig config;
  // The configured file is missing while both the environment's library and the one in the
  // resources exist. The result is a refusal, not a fallback to either.
  config.onnx_runtime = l.dir / "missing/libonnxruntime.so.1";
  auto failed = ludmark::resolve_pitch_runtime(config, places, onnx::RuntimeBinding::process());
  ASSERT_FALSE(failed);
  // Unlike the failed folder search, this error carries the hint in the text returned to the
  // caller.
  EXPECT_EQ(failed.error(), "explicit ONNX Runtime library is not a file: " +
                                config.onnx_runtime->string() + kHint);

  // The detector's failure shows as the pitch model being unavailable.
  auto detector = ludmark::create_pitch_detector(config, places, onnx::RuntimeBinding::process());
  ASSERT_FALSE(detector);
  EXPECT_EQ(detector.error().kind(), ludmark::EngineError::Kind::Analysis);
  EXPECT_EQ(detector.error().text(), "pitch model unavailable: " + failed.error());
}

// The real runtime named by ORT_DYLIB_PATH (the test environment's) is found,
// measured and bound; the session step then answers with the model's own error.
TEST(PitchRuntime, RealRuntimeResolvesAndTheSessionStepIsReached) {
  const char* library = std::getenv("ORT_DYLIB_PATH");
  // The null test has to come first, because a path cannot be built from a null pointer.
  if (library == nullptr || !fs::is_regular_file(library))
    SUITE_MISSING_SETUP_TOOL("the ONNX Runtime library (ORT_DYLIB_PATH)");
  RuntimeSearchPlaces places;
  places.ort_dylib_path = library;
  // A local binding keeps the real library apart from the one process() hands to the other tests.
  onnx::RuntimeBinding binding;
  auto resolved = ludmark::resolve_pitch_runtime(EngineConfig{}, places, binding);
  ASSERT_TRUE(resolved) << resolved.error();
  // The answer is the file with its symbolic links resolved, not the path as the variable spells
  // it.
  EXPECT_EQ(*resolved, fs::canonical(library));
  ASSERT_NE(binding.runtime(), nullptr);

  EngineConfig config;
  // A model that cannot be opened makes the step after the library search fail.
  config.model_path = fs::path("/nonexistent/swift_f0.onnx");
  auto detector = ludmark::create_pitch_detector(config, places, binding);
  ASSERT_FALSE(detector);
  EXPECT_EQ(detector.error().kind(), ludmark::EngineError::Kind::Analysis);
  // The library errors expected in the tests above all contain these words, so their absence shows
  // that the failure came from the model.
  EXPECT_EQ(detector.error().text().find("ONNX Runtime"), std::string::npos)
      << detector.error().text();
}

TEST(DetectorRegistry, KeepsADetectorThatOpenedAndRetriesAfterAFailure) {
  // The registry is judged by which pointer it returns, so detect() only has to exist and is not
  // called here.
  struct Fake final : pitch::ContourDetector {
    pitch::PitchDetector detector() const noexcept override { return pitch::PitchDetector::Yin; }
    std::expected<pitch::PitchTrack, pitch::PitchAnalysisError> detect(
        const pcm::AudioBuffer&, pitch::ContourThresholds, const pcm::CancelToken&,
        const pitch::PitchProgress&) const override {
      return std::unexpected(pitch::PitchAnalysisError::cancelled());
    }
  };
  ludmark::DetectorRegistry registry;
  // Counts the factory runs of both callbacks, which is how a stored detector is told apart from a
  // newly made one.
  int calls = 0;
  auto failing = [&]() -> std::expected<ludmark::DetectorRegistry::Detector, ludmark::EngineError> {
    ++calls;
    return std::unexpected(ludmark::EngineError::cancelled());
  };
  EXPECT_FALSE(registry.get_or_create(failing));
  EXPECT_FALSE(registry.get_or_create(failing));
  EXPECT_EQ(calls, 2);
  // A failed attempt stores nothing, so the next request runs its factory again.
  EXPECT_EQ(registry.get(), nullptr);

  const auto made = std::make_shared<const Fake>();
  auto opening = [&]() -> std::expected<ludmark::DetectorRegistry::Detector, ludmark::EngineError> {
    ++calls;
    return made;
  };
  EXPECT_EQ(registry.get_or_create(opening).value(), made);
  // The second request returns the stored detector without calling the factory: two failures and
  // one opening make three calls.
  EXPECT_EQ(registry.get_or_create(opening).value(), made);
  EXPECT_EQ(calls, 3);
}

}  // namespace
