// The engine's separation entry on the real runtime with the stand-in models.

#include "tamblin/separation_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "demix_test/stand_in_models.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

using namespace tamblin;
using demix::SeparationError;

namespace {

namespace fs = std::filesystem;
using Kind = SeparationError::Kind;

// Noise for two channels takes two samples per frame, hence 2 * frames. The default rate equals
// the output rate in request(); a test passes 0 to provoke a refusal.
pcm::AudioBuffer stereo_noise(std::uint64_t frames, std::uint32_t rate = 44100) {
  auto noise = testing_support::noise(2 * frames, 3, 0.5);
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(noise), rate);
}

// Holds the measured runtime that separators are opened with, and a temporary folder for output. A
// fatal failure in SetUp makes GoogleTest skip the test body, so tests can rely on runtime being
// filled.
class SeparationEntry : public testing::Test {
 protected:
  void SetUp() override {
    auto exact = onnx::ExactRuntime::measure(demix_test::real_runtime_path());
    ASSERT_TRUE(exact.has_value()) << exact.error();
    runtime = *exact;
  }

  // A separator for a stand-in, verified against its own digest.
  demix::SixStemSeparator open(const std::string& model) {
    digest = demix_test::file_sha256(demix_test::model_path(model));
    auto separator = open_separator(demix_test::model_path(model).string(), runtime,
                                    demix_test::small_spec(digest));
    EXPECT_TRUE(separator.has_value()) << separator.error();
    // A function that returns a value cannot use ASSERT, so a failed open is recorded by the
    // EXPECT above and an empty separator lets the test carry on.
    return separator ? *separator : demix::SixStemSeparator{};
  }

  // A valid baseline; tests copy it and change the one field they are about.
  demix::SeparationRequest request() const {
    demix::SeparationRequest r;
    r.output_sample_rate = 44100;
    return r;
  }

  // With the error code, a folder that cannot be opened counts as 0 instead of throwing, so a
  // count of 0 holds whether the folder is empty or absent.
  std::size_t files_in(const fs::path& folder) const {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
      ++n;
    return n;
  }

  testing_support::TempDir dir;
  onnx::ExactRuntime runtime;
  std::string digest;
};

TEST_F(SeparationEntry, SeparatesASongIntoSixCheckedStems) {
  const auto separator = open("stem_gain.onnx");
  const pcm::AudioBuffer mono(pcm::ChannelLayout::mono(), testing_support::noise(5000, 4, 0.5),
                              22050);
  auto files = run_separator(separator, request(), mono, dir / "out");
  ASSERT_TRUE(files.has_value()) << files.error();
  ASSERT_EQ(files->size(), 6u);
  // 5000 mono frames at 22050 Hz become 10000 at 44100 Hz. At 4 bytes a frame plus a 44-byte
  // header, each file is 40044 bytes.
  for (const auto& file : *files) EXPECT_EQ(fs::file_size(file.path), 44u + 4 * 10000);
}

TEST_F(SeparationEntry, OpeningRefusesAnAlteredModelAnUnconfiguredBuildAndAnotherRuntime) {
  fs::copy_file(demix_test::model_path("stem_gain.onnx"), dir / "model.onnx");
  // Taken before the edit, so it is the digest the spec expects and the changed file no longer
  // has.
  const std::string stored = demix_test::file_sha256(dir / "model.onnx");
  {
    std::fstream f(dir / "model.onnx", std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the third byte from the end without changing the file's length. The enclosing
    // block closes the stream, so the bytes are on disk before the file is hashed again.
    f.seekp(-3, std::ios::end);
    f.put('\x01');
  }
  const std::string actual = demix_test::file_sha256(dir / "model.onnx");
  auto altered =
      open_separator((dir / "model.onnx").string(), runtime, demix_test::small_spec(stored));
  ASSERT_FALSE(altered.has_value());
  EXPECT_EQ(altered.error().message(),
            "model integrity check failed, expected " + stored + ", actual " + actual);

  // The file exists, yet an empty digest is reported as a model that was not found.
  auto unconfigured =
      open_separator((dir / "model.onnx").string(), runtime, demix_test::small_spec(""));
  ASSERT_FALSE(unconfigured.has_value());
  EXPECT_EQ(unconfigured.error().kind, Kind::ModelNotFound);

  // Same library path, different digest. The model and its spec are good here, so the refusal can
  // only come from the runtime.
  onnx::ExactRuntime other = runtime;
  other.sha256 = std::string(64, '0');
  const std::string good = demix_test::file_sha256(demix_test::model_path("stem_gain.onnx"));
  auto refused = open_separator(demix_test::model_path("stem_gain.onnx").string(), other,
                                demix_test::small_spec(good));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Kind::BackendUnavailable);
  EXPECT_TRUE(
      refused.error().message().starts_with("backend unavailable: model runtime unavailable: "))
      << refused.error();
}

TEST_F(SeparationEntry, ChecksRunBeforeTheModelInTheirOrder) {
  // The model path leads nowhere, so an error about the input or the cancellation shows that the
  // check came before the model was needed.
  const demix::SixStemSeparator nowhere{"/no/model.onnx", "/no/model.onnx",
                                        demix_test::small_spec("")};
  auto zero_rate = run_separator(nowhere, request(), stereo_noise(10, 0), dir / "zero");
  EXPECT_EQ(zero_rate.error().message(),
            "invalid input: universal stem storage estimate requires a non-zero sample rate");
  // The refusal comes before the output folder is created.
  EXPECT_FALSE(fs::exists(dir / "zero"));

  auto wrong_rate = request();
  wrong_rate.output_sample_rate = 48000;
  EXPECT_EQ(run_separator(nowhere, wrong_rate, stereo_noise(10), dir / "o").error().kind,
            Kind::InvalidInput);

  pcm::CancelToken token;
  token.cancel();
  auto cancelled = request();
  cancelled.cancel = token;
  EXPECT_EQ(run_separator(nowhere, cancelled, stereo_noise(10), dir / "c").error().message(),
            "operation cancelled");
}

TEST_F(SeparationEntry, FailureThrownInsideTheRunBecomesAnInferenceFailure) {
  const auto separator = open("stem_gain.onnx");
  auto throwing = request();
  throwing.progress = [](const demix::SeparationProgress& p) {
    // Reports from other stages pass through, so the exception is raised while separation is under
    // way. It must not escape run_separator: its text ends up at the end of the returned error.
    if (p.stage == demix::SeparationStage::Separating)
      throw std::runtime_error("stem sink exploded");
  };
  auto files = run_separator(separator, throwing, stereo_noise(3000), dir / "out");
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().message(),
            "inference failed: universal streaming separator panicked at the model boundary: "
            "stem sink exploded");
  EXPECT_EQ(files_in(dir / "out"), 0u);
}

// The token is cancelled on the event that chunk one is done: chunk two never starts, and
// the half-written stems go with it.
TEST_F(SeparationEntry, CancellingAfterChunkOneLeavesNoStemSetBehind) {
  const auto separator = open("stem_slow.onnx");
  fs::create_directories(dir / "out");
  std::ofstream(dir / "out" / "notes.txt") << "kept";
  pcm::CancelToken token;
  auto cancelling = request();
  // The request holds a copy of the token, and the callback cancels the original. The run still
  // notices, because copies share one cancelled state.
  cancelling.cancel = token;
  cancelling.progress = [&](const demix::SeparationProgress& p) {
    if (p.stage == demix::SeparationStage::Separating && p.completed == 1u) token.cancel();
  };
  auto files = run_separator(separator, cancelling, stereo_noise(5 * 768), dir / "out");
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().message(), "operation cancelled");
  // The one remaining file is notes.txt, which was there before the run: cleaning up removes the
  // run's own stems and not the folder's other content.
  EXPECT_EQ(files_in(dir / "out"), 1u);
  EXPECT_TRUE(fs::exists(dir / "out" / "notes.txt"));
}

}  // namespace
