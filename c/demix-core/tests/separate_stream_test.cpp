// The streaming separation on the real ONNX Runtime with the stand-in models.

#include "demix/separate_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "demix/model_session.h"
#include "demix_test/stand_in_models.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "wav_reading.h"

using namespace demix;
using namespace demix_test;

namespace {

// The overlap, 1024 - 768 = 256, equals the quarter-segment ramp of the window, so neighbouring
// ramps sum to one and the stems can add up to the input. A hop that breaks this ratio breaks the
// sum checks.
constexpr std::uint64_t kSegment = 1024;
constexpr std::uint64_t kHop = 768;

pcm::AudioBuffer stereo_noise(std::uint64_t frames, std::uint32_t rate = 44100) {
  auto left = testing_support::noise(frames, 1, 0.9);
  auto right = testing_support::noise(frames, 2, 0.9);
  std::vector<float> samples(2 * frames);
  for (std::uint64_t f = 0; f < frames; ++f) {
    samples[2 * f] = left[f];
    samples[2 * f + 1] = right[f];
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), rate);
}

class SeparateStream : public testing::Test {
 protected:
  // bind_real_runtime uses fatal assertions, and a fatal failure in SetUp makes GoogleTest skip
  // the test body, so no test goes on without the library.
  void SetUp() override { bind_real_runtime(); }

  std::expected<std::vector<StemFile>, SeparationError> run(const std::string& model,
                                                            const pcm::AudioBuffer& input,
                                                            const SeparationRequest& request = {},
                                                            std::uint64_t segment = kSegment,
                                                            std::uint64_t hop = kHop) {
    const auto spec = small_spec("", segment, hop);
    return separate_stream(separator_for(model, spec), input, dir.path() / "stems", request);
  }

  std::filesystem::path stem(const std::string& name) { return dir / "stems" / (name + ".wav"); }

  testing_support::TempDir dir;
};

// The six files of the gain model add back up to the input; each stem holds
// its gain's share, so its confidence is its gain over the largest gain.
void expect_gain_stems(const std::vector<StemFile>& files, const pcm::AudioBuffer& input,
                       std::span<const float> gains) {
  const std::uint64_t n = input.frames();
  ASSERT_EQ(files.size(), 6u);
  std::vector<double> sum(2 * n, 0.0);
  float largest = 0.0f;
  for (float g : gains) largest = std::max(largest, g);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const auto wav = read_wav16(files[k].path);
    // Two channels of 2 bytes make 4 bytes a frame after the 44-byte header: 2000 frames give 8044
    // bytes.
    ASSERT_EQ(wav.file_bytes, 44 + 4 * n) << files[k].path;
    ASSERT_EQ(wav.data_bytes, 4 * n);
    EXPECT_EQ(wav.samples[0], 0);  // the window is zero at the first frame
    EXPECT_EQ(wav.samples[1], 0);
    for (std::uint64_t i = 0; i < 2 * n; ++i) sum[i] += wav.samples[i] / 32767.0;
    ASSERT_TRUE(files[k].confidence.has_value());
    if (k < gains.size()) {
      // With kStemGains the first stem expects 0.05 / 0.28, about 0.179, and the last one 1.
      EXPECT_NEAR(*files[k].confidence, gains[k] / largest, 1e-3) << k;
    }
  }
  double worst = 0.0;
  // Starts at 2 to leave out both samples of frame 0, which the window has zeroed. The sum can be
  // compared with the input directly because the six gains add up to 1.
  for (std::uint64_t i = 2; i < 2 * n; ++i)
    worst = std::max(worst, std::fabs(sum[i] - input.samples[i]));
  // Six truncations toward zero, each under one step, plus float rounding of
  // the gains and window weights (about 1e-7 of a full-scale sample).
  EXPECT_LE(worst, 6.0 / 32767.0 + 1e-6);
}

TEST_F(SeparateStream, TwentySecondsOfNoiseAddUpAcrossTheSixStemsAtTheModelSegment) {
  const auto input = stereo_noise(20 * 44100);
  auto files = run("stem_gain.onnx", input, {}, HTDEMUCS_6S.segment, HTDEMUCS_6S.hop);
  ASSERT_TRUE(files.has_value()) << files.error();
  const char* names[] = {"drums", "bass", "other", "vocals", "guitar", "piano"};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ((*files)[k].path, stem(names[k]));
  expect_gain_stems(*files, input, kStemGains);
}

TEST_F(SeparateStream, ModelWithOtherInputNameIsFedThroughItAndReadThroughStems) {
  const auto input = stereo_noise(2000);
  auto files = run("stem_gain_named.onnx", input);
  ASSERT_TRUE(files.has_value()) << files.error();
  expect_gain_stems(*files, input, kStemGains);
}

TEST_F(SeparateStream, PlanarInputSeparatesLikeInterleaved) {
  const auto input = stereo_noise(2000);
  pcm::AudioBuffer planar = input;
  // Planar storage puts all left samples first and the right ones from index 2000 on; the checks
  // still compare against the interleaved input.
  planar.planar = true;
  for (std::uint64_t f = 0; f < 2000; ++f) {
    planar.samples[f] = input.samples[2 * f];
    planar.samples[2000 + f] = input.samples[2 * f + 1];
  }
  // multi(2) must pass the same stereo check that turns multi(3) away.
  planar.layout = pcm::ChannelLayout::multi(2);
  auto files = run("stem_gain.onnx", planar);
  ASSERT_TRUE(files.has_value()) << files.error();
  expect_gain_stems(*files, input, kStemGains);
}

TEST_F(SeparateStream, ProgressOfThreeChunks) {
  std::vector<SeparationProgress> seen;
  SeparationRequest request;
  request.progress = [&](const SeparationProgress& p) { seen.push_back(p); };
  // 1546 frames at a hop of 768 need three chunks, the last bringing only 10 new frames.
  auto files = run("stem_gain.onnx", stereo_noise(2 * kHop + 10), request);
  ASSERT_TRUE(files.has_value()) << files.error();
  // The three chunk events spread evenly up to 0.86, as 0.40 + 0.46 * completed / 3, so the first
  // gives 0.5533. Two events come before them and three after.
  const float expected[] = {0.30f, 0.38f, 0.5533f, 0.7067f, 0.86f, 0.92f, 0.98f, 1.0f};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_NEAR(seen[i].fraction, expected[i], 1e-4) << i;
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(seen[i].stage, SeparationStage::Separating);
    EXPECT_EQ(seen[i].completed, i - 1);
    EXPECT_EQ(seen[i].total, 3u);
  }
  EXPECT_EQ(seen[7].stage, SeparationStage::Finished);
}

TEST_F(SeparateStream, EveryStemHoldsExactlyTheInputFrames) {
  struct Case {
    std::uint64_t frames;
    std::size_t chunks;
  };
  // The chunk count is frames / hop rounded up: 768 gives 1, one frame more gives 2, and 0 gives
  // none but is still a success.
  for (const Case c : {Case{kHop, 1}, Case{kHop + 1, 2}, Case{0, 0}}) {
    std::size_t chunks = 0;
    SeparationRequest request;
    request.progress = [&](const SeparationProgress& p) {
      if (p.stage == SeparationStage::Separating) ++chunks;
    };
    auto files = run("stem_gain.onnx", stereo_noise(c.frames), request);
    ASSERT_TRUE(files.has_value()) << files.error();
    EXPECT_EQ(chunks, c.chunks) << c.frames;
    for (const auto& file : *files) {
      // Padding of the last chunk must not reach the file: 769 frames give 3120 bytes, not the
      // 6188 of two whole hops.
      EXPECT_EQ(read_wav16(file.path).file_bytes, 44 + 4 * c.frames) << c.frames;
      // Without audio there is no loudest stem to compare with, and the confidence is 0 rather
      // than unset.
      if (c.frames == 0) {
        EXPECT_EQ(file.confidence, 0.0f);
      }
    }
  }
}

TEST_F(SeparateStream, InputOtherThanStereoAt44100IsRefusedBeforeTheModelLoads) {
  struct Case {
    pcm::AudioBuffer input;
    const char* text;
  };
  const Case cases[] = {
      {pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(100), 44100),
       "unsupported channel layout: HTDemucs requires stereo input"},
      {pcm::AudioBuffer(pcm::ChannelLayout::multi(3), std::vector<float>(300), 44100),
       "unsupported channel layout: HTDemucs requires stereo input"},
      {stereo_noise(100, 48000), "unsupported sample rate: 48000"},
  };
  for (const auto& c : cases) {
    // The missing model shows the order of the checks: if it were opened first, the error would be
    // about the model runtime and not the input.
    auto files = run("no_such_model.onnx", c.input);
    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error().message(), c.text);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "stems"));
}

TEST_F(SeparateStream, ModelFaultsAreInferenceFailures) {
  struct Case {
    const char* model;
    const char* text;  // the message starts with it
  };
  const Case cases[] = {
      {"stem_flat.onnx", "inference failed: unexpected HTDemucs output shape: [6, 2, 1024]"},
      {"stem_int.onnx", "inference failed: output stems is not a float tensor"},
      {"stem_fails.onnx", "inference failed: Inference failed: "},
      {"no_such_model.onnx", "inference failed: model runtime unavailable: "},
  };
  for (const auto& c : cases) {
    auto files = run(c.model, stereo_noise(1000));
    ASSERT_FALSE(files.has_value()) << c.model;
    EXPECT_EQ(files.error().kind, SeparationError::Kind::InferenceFailed);
    EXPECT_TRUE(files.error().message().starts_with(c.text)) << files.error().message();
  }
}

// Only a model run that fails says "Inference failed: " after the kind; inputs
// the runtime cannot take never reach the model.
TEST_F(SeparateStream, InputsThatCannotBeBuiltAreNotReportedAsFailedRuns) {
  auto session = open_model_session(model_path("stem_gain.onnx"), {},
                                    small_spec("", kSegment, kHop).expectation());
  ASSERT_TRUE(session.has_value()) << session.error();
  // An empty state is enough, because the call must fail before there is any output to accumulate.
  OverlapAddState state;
  ChunkContext context{6, kSegment, kSegment, &state};
  // Shape [1, 2, 1024] needs 2048 values, so 10 cannot fill the tensor.
  const std::vector<float> too_few(10, 0.0f);
  auto ran = run_chunk(*session, too_few, kSegment, {}, context);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message(), "inference failed: input " + session->input_name +
                                       " has 10 values for shape [1, 2, 1024]");
}

TEST_F(SeparateStream, ModelWithFourStemsFillsTheFirstFourFiles) {
  const std::uint64_t n = 2000;
  auto files = run("stem_four.onnx", stereo_noise(n));
  ASSERT_TRUE(files.has_value()) << files.error();
  ASSERT_EQ(files->size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    // Stems 4 and 5 get no model output, so their files are a bare header, but all six are still
    // created.
    EXPECT_EQ(read_wav16((*files)[k].path).file_bytes, k < 4 ? 44 + 4 * n : 44) << k;
  }
  // Confidence is relative to the loudest stem present: 0.2 is the largest of the first four
  // gains, so index 3 gets 1.
  EXPECT_EQ((*files)[3].confidence, 1.0f);
  EXPECT_EQ((*files)[5].confidence, 0.0f);
}

// Cancelled on the event that chunk one is done: the files hold exactly chunk one's hop,
// each with a header that matches its samples.
TEST_F(SeparateStream, CancellingAfterChunkOneLeavesSixReadablePartialFiles) {
  pcm::CancelToken token;
  SeparationRequest request;
  // The request holds a copy of the token, so cancelling the original in the callback works only
  // because copies share their state.
  request.cancel = token;
  request.progress = [&](const SeparationProgress& p) {
    if (p.stage == SeparationStage::Separating && p.completed == 1u) token.cancel();
  };
  // 3073 frames make five chunks, so four are still to come when the cancel arrives.
  auto files = run("stem_slow.onnx", stereo_noise(4 * kHop + 1), request);
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().message(), "operation cancelled");
  for (const char* name : {"drums", "bass", "other", "vocals", "guitar", "piano"}) {
    const auto wav = read_wav16(stem(name));
    EXPECT_EQ(wav.data_bytes + 44, wav.file_bytes) << name;
    // Only one hop is final after chunk one; the last 256 frames of its segment still wait for the
    // next chunk's share.
    EXPECT_EQ(wav.data_bytes / 4, kHop) << name;
  }
}

TEST_F(SeparateStream, AlreadyCancelledRequestDoesNothing) {
  pcm::CancelToken token;
  token.cancel();
  SeparationRequest request;
  request.cancel = token;
  auto files = run("stem_gain.onnx", stereo_noise(100), request);
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().kind, SeparationError::Kind::Cancelled);
  // The cancel is noticed before the output folder is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "stems"));
}

}  // namespace
