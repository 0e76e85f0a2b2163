/*
 * Tests the checks around a separation: the request, disk space and input before it, and the
 * returned stem files after it. Failures come back as error values, and most cases compare the
 * whole message, so a changed wording fails here too. Several inputs are built to pass the other
 * checks, so that the message shows which one refused.
 */
#include "demix/separation_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "testing/temp_dir.h"

using namespace demix;

namespace {

namespace fs = std::filesystem;
using Label = SeparatorStem::Label;

TEST(CheckRequest, AcceptsOnlySixStemModeAt44100) {
  SeparationRequest request;
  EXPECT_TRUE(check_request(request).has_value());
  request.output_sample_rate = 44100;
  EXPECT_TRUE(check_request(request).has_value());
  request.output_sample_rate = 48000;
  EXPECT_EQ(check_request(request).error().message(),
            "invalid input: universal stem output sample rate must be 44100");
  // The rate is reset first, so that only the mode is left to refuse.
  request.output_sample_rate.reset();
  request.mode = static_cast<SeparationMode>(1);
  EXPECT_EQ(check_request(request).error().message(),
            "invalid input: universal stem separation requires SixStemExperimental mode");
}

TEST(EstimateStemStorage, ExactSizesAndMargin) {
  struct Case {
    std::uint64_t frames;
    std::uint32_t rate;
    StemStorageEstimate expected;
  };
  // The exact size is 6 * (44 + 4 * frames), with frames converted to 44100 and rounded up; the
  // second value adds an eighth of it and 16 MiB. For 441000 frames at 48000 that is 405169 frames
  // or 9724320 bytes, plus 1215540 and 16777216, which makes 27717076.
  const Case cases[] = {
      {44'100, 44'100, {1'058'664, 17'968'213}},
      {1, 48'000, {288, 16'777'540}},
      {441'000, 48'000, {9'724'320, 27'717'076}},
      {0, 44'100, {264, 264 + 33 + 16'777'216}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(estimate_stem_storage(c.frames, c.rate), c.expected) << c.frames << " @ " << c.rate;
  }
  EXPECT_EQ(estimate_stem_storage(10, 0).error().message(),
            "invalid input: universal stem storage estimate requires a non-zero sample rate");
  // UINT64_MAX / 24 is the near miss: at 24 bytes a frame for six stems the samples still fit,
  // with 15 bytes left, and the 264 header bytes go over.
  for (std::uint64_t frames : {UINT64_MAX, UINT64_MAX / 24}) {
    EXPECT_EQ(estimate_stem_storage(frames, 44'100).error().message(),
              "invalid input: universal stem storage estimate overflowed");
  }
}

TEST(EnsureScratchStorage, CreatesTheFolderAndRefusesAFullVolume) {
  testing_support::TempDir dir;
  EXPECT_TRUE(ensure_scratch_storage(dir / "a/b", 1).has_value());
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  auto full = ensure_scratch_storage(dir / "a/b", UINT64_MAX);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().kind, SeparationError::Kind::InsufficientScratchStorage);
  EXPECT_EQ(full.error().path, dir / "a/b");
  // The required amount was UINT64_MAX, so second is the space found available.
  EXPECT_LT(full.error().second, UINT64_MAX);
  // The temporary stream closes at the end of the statement, so a regular file already sits where
  // the next call needs a folder.
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(ensure_scratch_storage(dir / "file/sub", 1).error().kind, SeparationError::Kind::Io);
}

TEST(PrepareSeparationInput, ConvertsACopyToStereoAt44100) {
  // 2205 frames at 22050 last 0.1 s, which is 4410 frames at 44100.
  const pcm::AudioBuffer mono(pcm::ChannelLayout::mono(), std::vector<float>(2205, 0.25f), 22050);
  std::vector<float> fractions;
  SeparationRequest request;
  request.progress = [&](const SeparationProgress& p) { fractions.push_back(p.fraction); };
  auto prepared = prepare_separation_input(mono, request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  EXPECT_TRUE(prepared->layout.is_stereo());
  EXPECT_EQ(prepared->sample_rate, 44100u);
  EXPECT_EQ(prepared->frames(), 4410u);
  EXPECT_EQ(fractions, (std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(mono.samples.size(), 2205u);
}

TEST(PrepareSeparationInput, RefusesEmptyAndNonFiniteAudio) {
  struct Case {
    pcm::AudioBuffer buffer;
    const char* text;
  };
  std::vector<float> silent_nan(1000, 0.0f);
  silent_nan[700] = std::nanf("");
  // One stereo sample is no whole frame and multi(0) has no channels, so both count as empty. The
  // zero-rate case holds five finite frames, so only its rate can be refused.
  const Case cases[] = {
      {pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {0.5f}, 44100),
       "invalid input: universal stem separation requires non-empty audio"},
      {pcm::AudioBuffer(pcm::ChannelLayout::multi(0), {}, 44100),
       "invalid input: universal stem separation requires non-empty audio"},
      {pcm::AudioBuffer(pcm::ChannelLayout::stereo(), silent_nan, 44100),
       "invalid input: universal stem separation input contains a non-finite sample"},
      {pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(10), 0),
       "unsupported sample rate: 0"},
  };
  for (const auto& c : cases) {
    auto prepared = prepare_separation_input(c.buffer, {});
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().message(), c.text);
  }
}

class CheckSeparationResult : public testing::Test {
 protected:
  // Writes a real file for each label, since the check looks on disk; four bytes will do, as it
  // accepts them without a full WAV header. The index in the name keeps two stems of one label
  // apart.
  std::vector<StemFile> files(std::initializer_list<Label> labels) {
    std::vector<StemFile> out;
    for (Label label : labels) {
      SeparatorStem stem{label, {}};
      const fs::path path = dir / (stem.debug_name() + std::to_string(out.size()) + ".wav");
      std::ofstream(path) << "RIFF";
      out.push_back({path, stem, 0.5f});
    }
    return out;
  }
  testing_support::TempDir dir;
};

TEST_F(CheckSeparationResult, AcceptsEachStemOnce) {
  // Starting with Vocals shows that the order of the stems is free.
  const auto six =
      files({Label::Vocals, Label::Drums, Label::Bass, Label::Other, Label::Guitar, Label::Piano});
  EXPECT_TRUE(check_separation_result(six).has_value());
}

TEST_F(CheckSeparationResult, RefusesWrongSets) {
  // There are six files in total, so comparing the number alone would pass. The counts run drums,
  // bass, other, vocals, guitar, piano.
  const auto doubled =
      files({Label::Drums, Label::Bass, Label::Other, Label::Vocals, Label::Vocals, Label::Piano});
  EXPECT_EQ(check_separation_result(doubled).error().message(),
            "inference failed: universal separator must return each of six stems exactly once; "
            "counts=[1, 1, 1, 2, 0, 1]");
  auto custom = files({Label::Drums});
  // x.wav is never written and the set is incomplete, yet the unexpected label is what gets
  // reported, ahead of both.
  custom.push_back({dir / "x.wav", SeparatorStem::parse("choir"), 0.5f});
  EXPECT_EQ(check_separation_result(custom).error().message(),
            "inference failed: universal separator returned unexpected stem Custom(\"choir\")");
}

TEST_F(CheckSeparationResult, RefusesMissingFilesAndBadConfidences) {
  auto six =
      files({Label::Drums, Label::Bass, Label::Other, Label::Vocals, Label::Guitar, Label::Piano});
  fs::remove(six[5].path);
  EXPECT_EQ(check_separation_result(six).error().message(),
            "inference failed: universal Piano stem file was not written: " + six[5].path.string());
  // Writes the removed Piano file again, so that the confidence check is reached.
  six =
      files({Label::Drums, Label::Bass, Label::Other, Label::Vocals, Label::Guitar, Label::Piano});
  // NaN compares false with both limits, so testing for below 0 or above 1 would let it through.
  for (float bad : {std::nanf(""), -0.1f, 1.5f}) {
    six[1].confidence = bad;
    EXPECT_EQ(check_separation_result(six).error().message(),
              "inference failed: universal Bass stem file has invalid confidence");
  }
  // An unset confidence is allowed; only a present one has to be in range.
  six[1].confidence.reset();
  EXPECT_TRUE(check_separation_result(six).has_value());
}

}  // namespace
