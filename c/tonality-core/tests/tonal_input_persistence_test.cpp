/*
 * Checks what TonalSpectralInput accepts or refuses, and compares harmonic_persistence with fixed
 * expectations and a slow direct computation. frames_of wraps rows of magnitudes as spectrum
 * frames, and median gives the reference for both smoothing windows. A bin inside the requested
 * range should come out as its magnitude times h²/(h²+p²), with h the median over time and p the
 * median over frequency.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tonality/harmonic_persistence.h"
#include "tonality/tonal_spectral_input.h"

namespace tonality {
namespace {

// The side is also one sample short here, so the duration text proves that the finite check runs
// before the length check.
TEST(TonalSpectralInput, RefusesNonFiniteDurationFirst) {
  const std::vector<float> mono(1000), side(999);
  for (float d : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    const auto input = TonalSpectralInput::create(mono, side, 44100, d);
    ASSERT_FALSE(input.has_value());
    EXPECT_EQ(error_text(input.error()), "tonal spectral duration must be finite");
  }
}

TEST(TonalSpectralInput, SideLengthMustMatchWhenThereIsAnythingToAnalyse) {
  const std::vector<float> mono(1000), side(999), empty;
  const auto bad = TonalSpectralInput::create(mono, side, 44100, 1.0f);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), TonalInputError::side_length_mismatch(1000, 999));
  EXPECT_EQ(error_text(bad.error()),
            "tonal spectral side length 999 differs from mono length 1000");

  EXPECT_TRUE(TonalSpectralInput::create(mono, side, 44100, 0.0f).has_value());
  EXPECT_TRUE(TonalSpectralInput::create(empty, side, 44100, 1.0f).has_value());
  EXPECT_TRUE(TonalSpectralInput::create(mono, std::nullopt, 44100, 1.0f).has_value());
  const auto ok = TonalSpectralInput::create(mono, std::span<const float>(mono), 22050, 2.5f);
  ASSERT_TRUE(ok.has_value());
  // Equal pointers show that the input views the caller's samples instead of copying them, so the
  // buffer has to outlive it.
  EXPECT_EQ(ok->mono().data(), mono.data());
  EXPECT_EQ(ok->side()->size(), 1000u);
  EXPECT_EQ(ok->sample_rate(), 22050u);
  EXPECT_EQ(ok->duration(), 2.5f);
}

std::vector<fft::SpectrumFrame> frames_of(const std::vector<std::vector<float>>& mags) {
  std::vector<fft::SpectrumFrame> out;
  for (std::size_t i = 0; i < mags.size(); ++i) out.push_back({mags[i], 0.1f * i});
  return out;
}

// Sorts its own copy; v must not be empty. An even count gives the upper middle value: four
// entries yield index 2, the third smallest.
float median(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST(HarmonicPersistence, MatchesDirectMediansIncludingShortEdgeWindows) {
  // 9 frames of 30 bins with irregular values.
  std::vector<std::vector<float>> mags(9, std::vector<float>(30));
  for (std::size_t t = 0; t < 9; ++t)
    for (std::size_t k = 0; k < 30; ++k)
      mags[t][k] = static_cast<float>((t * 7 + k * 13) % 11) + 0.5f;
  const auto frames = frames_of(mags);
  const auto out = harmonic_persistence(frames, 2, 40);
  ASSERT_EQ(out.size(), 9u);
  for (std::size_t t = 0; t < 9; ++t) {
    ASSERT_EQ(out[t].size(), 30u);
    EXPECT_EQ(out[t][0], 0.0f);
    EXPECT_EQ(out[t][1], 0.0f);
    for (std::size_t k = 2; k < 30; ++k) {
      std::vector<float> in_time, in_freq;
      // The test on t keeps the unsigned subtraction from wrapping. At t = 0 the window is frames
      // 0 to 3 instead of seven frames.
      for (std::size_t u = t >= 3 ? t - 3 : 0; u <= std::min<std::size_t>(t + 3, 8); ++u)
        in_time.push_back(mags[u][k]);
      // Bins below the start bin still count as neighbours: at k = 2 the window is bins 0 to 10.
      for (std::size_t j = k >= 8 ? k - 8 : 0; j <= std::min<std::size_t>(k + 8, 29); ++j)
        in_freq.push_back(mags[t][j]);
      const float h = median(in_time), p = median(in_freq);
      EXPECT_FLOAT_EQ(out[t][k], mags[t][k] * h * h / (h * h + p * p)) << t << "," << k;
    }
  }
}

TEST(HarmonicPersistence, SustainedPeaksStayAndClicksVanish) {
  std::vector<std::vector<float>> mags(7, std::vector<float>(64, 0.01f));
  for (auto& m : mags) m[20] = 1.0f;                // a steady partial
  std::fill(mags[3].begin(), mags[3].end(), 2.0f);  // a click in frame 3
  const auto out = harmonic_persistence(frames_of(mags), 0, 63);
  // Frames 0 to 3 hold 1, 1, 1, 2 at bin 20, so h = 1 against p = 0.01 and the factor is 1 /
  // 1.0001.
  EXPECT_NEAR(out[0][20], 1.0f, 1e-3f);
  // The click fills one frame of seven, so h = 0.01 against p = 2, which leaves 2 · 0.0001 /
  // 4.0001, about 0.00005.
  EXPECT_LT(out[3][40], 2.0f * 1e-4f);
}

TEST(HarmonicPersistence, EmptyRangesAndSilence) {
  EXPECT_TRUE(harmonic_persistence({}, 0, 10).empty());
  const std::vector<std::vector<float>> zeros(3, std::vector<float>(16, 0.0f));
  // With h = p = 0 the ratio is 0/0; it has to come out as 0, since NaN would fail the match.
  EXPECT_THAT(harmonic_persistence(frames_of(zeros), 0, 15)[1], testing::Each(0.0f));
  const std::vector<std::vector<float>> ones(3, std::vector<float>(16, 1.0f));
  EXPECT_THAT(harmonic_persistence(frames_of(ones), 9, 4)[0], testing::Each(0.0f));
  EXPECT_THAT(harmonic_persistence(frames_of(ones), 16, 100)[0], testing::Each(0.0f));
  const auto clipped = harmonic_persistence(frames_of(ones), 14, 100)[0];
  EXPECT_FLOAT_EQ(clipped[15], 0.5f);  // H = P = 1
}

}  // namespace
}  // namespace tonality
