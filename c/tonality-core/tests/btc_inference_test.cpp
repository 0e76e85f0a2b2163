// The chord model pair on the real ONNX Runtime with the project's test models:
// identity checks, runtime search folders, chunked inference and its error paths,
// and the hybrid chord analysis.

#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>

#include "onnx/runtime_binding.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "tonality/btc_models.h"
#include "tonality/chord_analysis.h"

namespace tonality {
namespace {

namespace fs = std::filesystem;

fs::path models_dir() {
  return TONALITY_TEST_MODELS_DIR;
}

// A non-empty ORT_DYLIB_PATH wins over the library in the source tree; a variable that is set but
// empty is ignored.
fs::path runtime_path() {
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) return env;
  return fs::path(TONALITY_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
}

// The identities of a test pair, from the digests the model script writes.
BtcModelIdentities identities_of(const std::string& folder) {
  // Each line of the list holds a digest and then a name that includes the folder, so one file
  // serves every test pair. Only the two digests are filled in; anything else in the identities
  // keeps its default.
  std::map<std::string, std::string> digests;
  std::ifstream in(models_dir() / "btc.sha256");
  std::string digest, name;
  while (in >> digest >> name) digests[name] = digest;
  BtcModelIdentities ids;
  ids.classifier.sha256 = digests[folder + "/btc-170-log-cqt.onnx"];
  ids.front_end.sha256 = digests[folder + "/btc-170-cqt.onnx"];
  return ids;
}

fs::path classifier_of(const std::string& folder) {
  return models_dir() / folder / "btc-170-log-cqt.onnx";
}

// Measures the runtime before each test. A fatal failure in SetUp makes gtest skip the test body,
// so the bodies can rely on runtime holding a value.
class BtcModels : public testing::Test {
 protected:
  void SetUp() override {
    // Checked ahead of the measurement so that a missing library is reported with the setup hint.
    ASSERT_TRUE(fs::is_regular_file(runtime_path()))
        << "ONNX Runtime library missing at " << runtime_path() << ": run scripts/setup";
    auto id = onnx::RuntimeIdentity::measure(runtime_path());
    ASSERT_TRUE(id) << id.error();
    runtime = *id;
  }

  // Loads a pair with its own digests, so even the deliberately bad models get past the identity
  // check. EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns a
  // value.
  BtcModelPair load(const std::string& folder) {
    auto pair = load_btc_models(classifier_of(folder), runtime, identities_of(folder));
    EXPECT_TRUE(pair) << pair.error();
    return std::move(*pair);
  }

  std::optional<onnx::RuntimeIdentity> runtime;
};

// The count is truncated to whole samples; 25 s gives 551250.
pcm::AudioBuffer mono_22050(double seconds) {
  const auto n = static_cast<std::size_t>(seconds * 22050);
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), testing_support::sine(220.0, 22050, n, 0.3),
                          22050);
}

// The input splits into chunks of 10, 10 and 5 s. A full chunk has 108 rows, so a row lasts 10/108
// s, about 0.0926 s, and the half chunk has 54.
TEST_F(BtcModels, TwentyFiveSecondsGiveThreeChunksOfFrames) {
  const BtcModelPair pair = load("btc");
  std::vector<ChordInferenceProgress> reports;
  auto frames = infer_btc_posteriors(
      pair, mono_22050(25.0), [&](const ChordInferenceProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_EQ(frames->size(), 108u + 108u + 54u);
  // Row 269 is row 53 of the third chunk: 20 + 53 x 10/108 = 24.907 s.
  EXPECT_NEAR((*frames)[269].start, 24.907f, 1e-3);
  // Compared exactly: the last row has to end on the end of the audio, without rounding drift.
  EXPECT_EQ((*frames)[269].end, 25.0f);
  EXPECT_EQ((*frames)[107].end, 10.0f);  // the last row of a chunk ends with the chunk
  EXPECT_EQ((*frames)[108].start, 10.0f);
  EXPECT_TRUE(validate_posterior(*frames));
  EXPECT_GT((*frames)[0].probabilities[1], 0.5f);  // the test classifier favours C major
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.back().chunk, 3u);
  EXPECT_EQ(reports.back().chunks, 3u);
  // Inference reports end at 0.88, not at 1, even after the last chunk.
  EXPECT_FLOAT_EQ(reports.back().fraction, 0.88f);
}

TEST_F(BtcModels, ShortInputsAndStereoInput) {
  const BtcModelPair pair = load("btc");
  // The edges of the frame count. No samples succeed with no frames and no report, one sample
  // still runs a chunk but yields no frame, and the step from 2046 to 2047 samples adds the second
  // frame.
  struct Case {
    std::size_t samples;
    std::size_t frames;
    std::size_t reports;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2046, 1, 1}, {2047, 2, 1}};
  for (const Case& c : cases) {
    std::vector<float> x(c.samples, 0.1f);
    int reports = 0;
    auto frames = infer_btc_posteriors(pair, pcm::AudioBuffer(pcm::ChannelLayout::mono(), x, 22050),
                                       [&](const ChordInferenceProgress& p) {
                                         ++reports;
                                         // With a single chunk the first report is also the last,
                                         // so it already carries the final fraction.
                                         EXPECT_FLOAT_EQ(p.fraction, 0.88f);
                                       });
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(frames->size(), c.frames) << c.samples;
    EXPECT_EQ(static_cast<std::size_t>(reports), c.reports) << c.samples;
  }
  // Stereo 44.1 kHz is downmixed and resampled; times stay on the input's timeline.
  const auto tone = testing_support::sine(330.0, 44100, 44100 * 3, 0.3);
  // Both channels carry the same tone, so the downmix cannot cancel it. The empty last argument
  // shows that a progress callback is optional.
  auto frames =
      infer_btc_posteriors(pair,
                           pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                            testing_support::interleave({tone, tone}), 44100),
                           {});
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_NEAR(frames->back().end, 3.0f, 1e-3);
  // 220500 samples are 10 s at 22050 Hz, one full chunk.
  EXPECT_EQ(valid_frame_count(220500), 108u);
}

TEST_F(BtcModels, BadModelsGiveTheirTexts) {
  // These models load without error and fail only when inference reads their output. A wrong class
  // count and non-finite values share one text, while a missing output has its own.
  struct Case {
    std::string folder;
    std::string text;
  } cases[] = {{"btc-169", "BTC chord inference: invalid logits tensor shape or values"},
               {"btc-no-logits", "BTC chord inference: missing output logits"},
               {"btc-non-finite", "BTC chord inference: invalid logits tensor shape or values"}};
  for (const Case& c : cases) {
    const BtcModelPair pair = load(c.folder);
    auto frames = infer_btc_posteriors(pair, mono_22050(1.0), {});
    ASSERT_FALSE(frames) << c.folder;
    EXPECT_EQ(error_text(frames.error()), c.text);
  }
  const BtcModelPair pair = load("btc");
  // The model pair is good here; the 7000 Hz sample rate alone causes the failure, which is told
  // by its kind.
  auto odd = infer_btc_posteriors(
      pair, pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(100, 0.0f), 7000), {});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().kind, ChordInferenceError::Kind::Resample);
}

// Each step spoils one file of a copied pair and expects the load to fail with a text for that
// fault. Only the classifier's path is passed; the front end is looked up beside it.
TEST_F(BtcModels, FilesAreCheckedBeforeAnythingLoads) {
  testing_support::TempDir dir;
  const fs::path classifier = dir.path() / "btc-170-log-cqt.onnx";
  const auto ids = identities_of("btc");
  // Right size, other content: the 169-class classifier.
  fs::copy_file(classifier_of("btc-169"), classifier);
  // The front end is the right one, so a mismatch can only come from the classifier.
  fs::copy_file(models_dir() / "btc" / "btc-170-cqt.onnx", dir.path() / "btc-170-cqt.onnx");
  auto other = load_btc_models(classifier, runtime, ids);
  ASSERT_FALSE(other);
  EXPECT_EQ(error_text(other.error()),
            "BTC chord inference: model SHA-256 mismatch: " + classifier.string());
  // One byte short.
  fs::remove(classifier);
  // copy_file fails on an existing target by default, which is why the old classifier is removed
  // first.
  fs::copy_file(classifier_of("btc"), classifier);
  fs::resize_file(classifier, 13'039'756);
  auto short_file = load_btc_models(classifier, runtime, ids);
  ASSERT_FALSE(short_file);
  // The shortened file would fail the digest as well, so this text also shows that the size is
  // compared first.
  EXPECT_EQ(error_text(short_file.error()),
            "BTC chord inference: model size mismatch: " + classifier.string());
  // A missing front end fails at its measurement.
  fs::remove(classifier);
  fs::copy_file(classifier_of("btc"), classifier);
  // The classifier is intact again at this point, which leaves the absent front end as the only
  // fault.
  fs::remove(dir.path() / "btc-170-cqt.onnx");
  auto missing = load_btc_models(classifier, runtime, ids);
  ASSERT_FALSE(missing);
  // Just the common prefix is fixed here; the rest of the text is printed if the check fails.
  EXPECT_TRUE(error_text(missing.error()).starts_with("BTC chord inference: ")) << missing.error();
  // The build's own identities name no model: the test pair is refused.
  auto unnamed = load_btc_models(classifier_of("btc"), runtime);
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(error_text(unnamed.error()),
            "BTC chord inference: model SHA-256 mismatch: " + classifier_of("btc").string());
}

TEST_F(BtcModels, WithoutAnExactRuntimeTheInstallationsRuntimeIsFound) {
  testing_support::TempDir install;
  // Builds an installation tree with the models and the runtime in sibling folders under models.
  // The library link points at a canonical path because a relative target would be resolved from
  // the link's own folder.
  fs::create_directories(install / "models/btc-170");
  fs::create_directories(install / "models/onnxruntime");
  for (const char* name : {"btc-170-log-cqt.onnx", "btc-170-cqt.onnx"}) {
    fs::copy_file(models_dir() / "btc" / name, install / "models/btc-170" / name);
  }
  // A link to the library this process already bound: the same identity.
  fs::create_symlink(fs::canonical(runtime_path()),
                     install / "models/onnxruntime/libonnxruntime.so.1");
  // std::nullopt names no runtime, so the load succeeds only if the library is found without being
  // told where it is.
  auto pair = load_btc_models(install / "models/btc-170/btc-170-log-cqt.onnx", std::nullopt,
                              identities_of("btc"));
  ASSERT_TRUE(pair) << pair.error();
}

// The chord sessions get the suite's shared session options.
TEST_F(BtcModels, SessionsUseTheSharedSessionOptions) {
  // The returned pair is dropped at once; the binding it made is what the builder below needs.
  load("btc");  // binds the runtime
  auto builder = btc_session_builder();
  ASSERT_TRUE(builder) << builder.error();
  cpu_set_t set;
  CPU_ZERO(&set);
  // Process id 0 asks for the calling thread's own mask, so a container or taskset limit counts,
  // not the number of CPUs in the machine.
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  onnx::SessionSettings want;
  // One thread per permitted CPU, capped at 8: 4 CPUs give 4 threads, 16 give 8.
  want.intra_op_threads = std::min(CPU_COUNT(&set), 8);
  want.inter_op_threads = 1;
  want.memory_pattern = false;
  want.cpu_arena = false;
  // Compares the whole settings object, so a field not set above must still have its default.
  EXPECT_EQ(builder->settings(), want);
}

// Only a complete pair counts as installed; either file may be a packed twin.
TEST(BtcModelPair, PresentOnlyWhenBothFilesExist) {
  // Uses no fixture, since presence is decided from paths alone and needs no runtime.
  testing_support::TempDir dir;
  const fs::path classifier = dir / "btc-170-log-cqt.onnx";
  EXPECT_FALSE(btc_model_pair_present(classifier));
  EXPECT_FALSE(btc_model_pair_present(""));
  // One byte of content is enough: the check looks for the file and does not verify it. The
  // temporary stream closes at the end of the statement, so the file is there for the next check.
  std::ofstream(classifier) << "m";
  EXPECT_FALSE(btc_model_pair_present(classifier));  // no front end beside it
  std::ofstream(dir / "btc-170-cqt.onnx.opak") << "p";
  EXPECT_TRUE(btc_model_pair_present(classifier));
  // A bare file name has no parent folder, so the front end is sought in the current one.
  EXPECT_EQ(btc_front_end_path("btc-170-log-cqt.onnx"), fs::path(".") / "btc-170-cqt.onnx");
}

// Runs the same four seconds of C, E and G through the model and then through the spectral
// analysis. Passing a posterior selects the hybrid label; the chord analysis tests pass none and
// expect another.
TEST_F(BtcModels, HybridAnalysisLabelsItsEvents) {
  const BtcModelPair pair = load("btc");
  constexpr std::uint32_t kRate = 22050;
  std::vector<float> mono(kRate * 4, 0.0f);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    for (double f : {261.63, 329.63, 392.0}) {
      // Three tones of amplitude 0.2 peak at 0.6 at most, so the mix stays within full scale.
      mono[i] += static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * f * i / kRate));
    }
  }
  auto posterior =
      infer_btc_posteriors(pair, pcm::AudioBuffer(pcm::ChannelLayout::mono(), mono, kRate), {});
  ASSERT_TRUE(posterior) << posterior.error();
  ASSERT_TRUE(validate_posterior(*posterior));
  // The duration matches the buffer: 88200 samples at 22050 Hz are 4 s.
  auto input = TonalSpectralInput::create(mono, std::nullopt, kRate, 4.0f);
  auto analysis = analyze_chords(*input, SpectralChordConfig{}, {}, *posterior);
  ASSERT_TRUE(analysis);
  // Without this check an empty result would let the label loop pass with nothing compared.
  ASSERT_FALSE(analysis->events.empty());
  for (const ChordEvent& e : analysis->events) EXPECT_EQ(e.label, "chord-btc-170-hybrid-v1");
  // Root 0 is C, the lowest of the three tones.
  EXPECT_EQ(analysis->events.front().root, 0);
  EXPECT_EQ(analysis->events.front().chord_type, ChordType::Major);
}

}  // namespace
}  // namespace tonality
