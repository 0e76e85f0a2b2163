/*
 * Checks the feature frames from both ends: whole signals go through FeatureExtractor, while
 * hand-made spectra go straight to frame_features, chroma_vector and tuning_offset_cents. The
 * signals are sines, constants and silence, whose pitch class, bin or zero result can be worked
 * out by hand. Several tests use bare slot numbers, which pins the layout of the frame as well as
 * its values.
 */
#include "spectrum/feature_frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace spectrum {
namespace {

// The phase is worked out in double, so it stays accurate over long signals; only the result is
// cut to float.
std::vector<float> sine(float hz, std::size_t n, std::uint32_t rate, float amp = 0.5f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return x;
}

// Reports a failed extraction as a test failure, then returns an empty list so that the calling
// test can go on.
std::vector<FeatureFrame> extract(const std::vector<float>& x, std::uint64_t size,
                                  std::uint64_t hop, std::uint32_t rate = 44100) {
  auto frames = FeatureExtractor(FrameSpec{size, hop, rate}).extract(x);
  EXPECT_TRUE(frames.has_value());
  return frames.value_or(std::vector<FeatureFrame>{});
}

TEST(FeatureFrames, FramesStartEveryHopInsideTheSignal) {
  const auto frames = extract(sine(440.0f, 10000, 44100), 4096, 512);
  // Starts run 0, 512, up to 19 * 512 = 9728, the last below 10000, so the late frames reach past
  // the end of the signal.
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_FLOAT_EQ(frames[19].time_s(), 9728.0f / 44100.0f);
  EXPECT_EQ(frames[0][FeatureFrame::kFlux], 0.0f);
  EXPECT_TRUE(extract({}, 4096, 512).empty());
  // A hop of zero gives no frames rather than an endless loop.
  EXPECT_TRUE(extract(sine(440.0f, 100, 44100), 4096, 0).empty());
}

TEST(FeatureFrames, DerivedSlotsRepeatTheirSources) {
  // The level jump guarantees a flux well above the epsilon, without which the normalised slots
  // would all be 0 and the equalities would prove little.
  std::vector<float> x = sine(220.0f, 30000, 44100, 0.1f);
  for (std::size_t i = 15000; i < x.size(); ++i) x[i] *= 6.0f;  // a louder second half
  const auto frames = extract(x, 4096, 2048);
  float largest_norm = 0.0f;
  for (const FeatureFrame& f : frames) {
    EXPECT_EQ(f[28], f[42]);
    EXPECT_EQ(f[31], f[47]);
    EXPECT_EQ(f[36], f[46]);
    EXPECT_EQ(f[29], f[32]);
    EXPECT_EQ(f[30], f[34]);
    EXPECT_FLOAT_EQ(f[29], std::clamp(f.rms(), 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(f[33], std::clamp(f[40] / 8000.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(f[35], std::clamp(f[44] / 16000.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(f[47], std::clamp((1.0f - 0.45f * f[46]) * f[42], 0.0f, 1.0f));
    largest_norm = std::max(largest_norm, f[42]);
  }
  // Exact equality holds because the largest flux is divided by itself.
  EXPECT_EQ(largest_norm, 1.0f);
}

TEST(FeatureFrames, SilenceDcAndSteadySignalsGiveZeroDescriptors) {
  // A constant frame's energy sits in bins 0 and 1 (10.8 Hz), both outside the
  // chroma: no chroma and no contrast although the frame is loud.
  const std::vector<float> dc_samples(4096, 0.5f);
  std::vector<float> dc_mags(2049, 0.0f);
  dc_mags[0] = 1024.0f;
  dc_mags[1] = 512.0f;
  // The level comes from the samples and the chroma from the magnitudes, so the loudness condition
  // passes and the empty chroma alone keeps the contrast at 0.
  const FeatureFrame dc = frame_features(0.0f, dc_samples, dc_mags, std::nullopt, 44100, 4096);
  EXPECT_THAT(dc.chroma(), testing::Each(0.0f));
  EXPECT_EQ(dc[FeatureFrame::kContrast], 0.0f);
  EXPECT_FLOAT_EQ(dc.rms(), 0.5f);

  // Hop = frame size over a whole number of frames: identical spectra.
  const auto steady = extract(std::vector<float>(4096 * 4, 0.25f), 4096, 4096);
  ASSERT_EQ(steady.size(), 4u);
  for (const FeatureFrame& f : steady)
    for (std::size_t slot : {28u, 31u, 42u, 47u}) EXPECT_EQ(f[slot], 0.0f) << slot;

  const auto silent = extract(std::vector<float>(5000, 0.0f), 4096, 512);
  for (const FeatureFrame& f : silent) {
    EXPECT_EQ(f.rms(), 0.0f);
    // Silence has no tuning estimate, and the slot falls back to 0.
    EXPECT_EQ(f[FeatureFrame::kTuning], 0.0f);
  }
}

TEST(FeatureFrames, ToneLandsOnItsPitchClass) {
  const auto frames = extract(sine(440.0f, 8192, 44100), 4096, 4096);
  const auto chroma = frames[0].chroma();
  // 440 Hz is MIDI note 69, and 69 mod 12 is 9.
  EXPECT_EQ(std::max_element(chroma.begin(), chroma.end()) - chroma.begin(), 9);
  float sum = 0.0f;
  for (float c : chroma) sum += c;
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  EXPECT_GT(frames[0][FeatureFrame::kContrast], 0.5f);
}

TEST(FeatureFrames, TuningStaysWithinHalfASemitone) {
  // 452 Hz lies 46.6 cents above A, and 427 Hz 48.1 cents above G sharp, both close to the upper
  // limit.
  for (float hz : {440.0f, 452.0f, 427.0f, 1000.0f}) {
    const auto mags = frame_magnitude_spectrum(sine(hz, 4096, 22050), 4096);
    const auto cents = tuning_offset_cents(mags, 22050, 4096);
    ASSERT_TRUE(cents.has_value()) << hz;
    EXPECT_GE(*cents, -50.0f);
    EXPECT_LE(*cents, 50.0f);
  }
  // No weight at all and a sample rate of zero both give no estimate, rather than an estimate of
  // 0.
  EXPECT_EQ(tuning_offset_cents(std::vector<float>(2049, 0.0f), 22050, 4096), std::nullopt);
  EXPECT_EQ(tuning_offset_cents(std::vector<float>(2049, 1.0f), 0, 4096), std::nullopt);
}

TEST(FeatureFrames, ChromaSkipsBinZeroAndOutOfRangeBins) {
  std::vector<float> mags(2049, 0.0f);
  mags[0] = 9.0f;
  mags[1] = 3.0f;  // 5.4 Hz at 22050 / 4096: below 20 Hz
  EXPECT_THAT(chroma_vector(mags, 22050, 4096, 20.0f, 5000.0f), testing::Each(0.0f));
  mags[82] = 1.0f;  // 441.4 Hz: A
  const auto c = chroma_vector(mags, 22050, 4096, 20.0f, 5000.0f);
  // With one contributing bin the total is that bin, so the share is exactly 1.
  EXPECT_EQ(c[9], 1.0f);
}

TEST(FrameMagnitudeSpectrum, LengthIsTheNextPowerOfTwoHalvedPlusOne) {
  struct Case {
    std::size_t requested, samples, bins;
  };
  // The sizes round up to 4, 1024, 2 and 2048. The last case has no samples and still returns its
  // full 1025 bins.
  for (const Case c : {Case{3, 10, 3}, {1000, 5000, 513}, {0, 10, 2}, {2048, 0, 1025}}) {
    const auto mags = frame_magnitude_spectrum(sine(1000.0f, c.samples, 22050), c.requested);
    EXPECT_EQ(mags.size(), c.bins) << c.requested;
  }
  EXPECT_THAT(frame_magnitude_spectrum(std::vector<float>(100, 0.0f), 64), testing::Each(0.0f));
  // Subtracting the mean leaves only rounding residue of a constant input.
  for (float m : frame_magnitude_spectrum(std::vector<float>(2048, 0.7f), 2048))
    EXPECT_LT(m, 0.05f);  // against 1024 for an uncentred 0.7
}

TEST(FrameMagnitudeSpectrum, ToneGivesItsBin) {
  // 64 cycles in 2048 samples: bin 64.
  const auto mags = frame_magnitude_spectrum(sine(22050.0f * 64 / 2048, 2048, 22050), 2048);
  // Whole cycles put the tone at a bin's centre, so its peak cannot fall on a neighbour.
  EXPECT_EQ(std::max_element(mags.begin(), mags.end()) - mags.begin(), 64);
}

// The constructor alone must stop the process; extract is not called.
TEST(FeatureFramesDeath, ZeroFrameSizeStopsTheProcess) {
  EXPECT_DEATH(FeatureExtractor(FrameSpec{0, 512, 44100}),
               "feature extraction requires a nonzero FFT frame size: ZeroFrameSize");
}

}  // namespace
}  // namespace spectrum
