/*
 * Checks rolloff, centroid and low-band ratio on six-bin spectra small enough to work out by hand.
 * All three functions take magnitudes, a sample rate and an FFT length, from which bin k gets the
 * frequency k * rate / length.
 */
#include "fft/spectral_shape.h"

#include <gtest/gtest.h>

#include <vector>

namespace fft {
namespace {

// 100 Hz per bin: rate 1000, FFT length 10, six bins 0..500 Hz.
constexpr std::uint32_t kRate = 1000;
constexpr std::size_t kSize = 10;

// A silent spectrum has no total to divide by, and a zero rate or length gives no frequency scale;
// the result must be 0, not NaN.
TEST(SpectralShape, EmptyOrSilentGivesZero) {
  const std::vector<float> silent(6, 0.0f), tone{0, 1, 0, 0, 0, 0};
  for (const auto& [m, rate, size] : {std::tuple{&silent, kRate, kSize},
                                      {&tone, 0u, kSize},
                                      {&tone, kRate, std::size_t{0}}}) {
    EXPECT_EQ(spectral_rolloff(*m, rate, size, 0.85f), 0.0f);
    EXPECT_EQ(spectral_centroid(*m, rate, size), 0.0f);
    EXPECT_EQ(low_band_energy_ratio(*m, rate, size, 250.0f), 0.0f);
  }
  EXPECT_EQ(spectral_rolloff({}, kRate, kSize, 0.5f), 0.0f);
}

TEST(SpectralShape, RolloffFindsTheFirstBinReachingTheShare) {
  const std::vector<float> m{0, 1, 1, 1, 1, 0};  // energy 1 at 100..400 Hz
  struct Case {
    float fraction;
    float hz;
  };
  // The total energy is 4. A share of 0.26 needs 1.04, first reached at 200 Hz, and 0.85 needs
  // 3.4, reached at 400 Hz. Shares of -1 and 7 behave like 0 and 1.
  for (const Case c : {Case{0.25f, 100.0f}, {0.26f, 200.0f}, {0.85f, 400.0f}, {1.0f, 400.0f},
                       {-1.0f, 0.0f}, {7.0f, 400.0f}}) {
    EXPECT_FLOAT_EQ(spectral_rolloff(m, kRate, kSize, c.fraction), c.hz) << c.fraction;
  }
}

TEST(SpectralShape, CentroidIsTheMagnitudeWeightedMean) {
  // (1*100 + 3*300) / 4 = 250 Hz. Weighting by energy would give 280 Hz instead.
  EXPECT_FLOAT_EQ(spectral_centroid(std::vector<float>{0, 1, 0, 3, 0, 0}, kRate, kSize), 250.0f);
}

TEST(SpectralShape, LowBandCountsTwentyHertzToTheEdgeInclusive) {
  // Bin 0 (0 Hz) is below 20 Hz; 100 and 200 Hz count under a 200 Hz edge.
  const std::vector<float> m{1, 1, 1, 1, 0, 0};
  // Bin 0 is left out of the band but stays in the total of 4, so even an edge above the last bin
  // gives 3/4.
  EXPECT_FLOAT_EQ(low_band_energy_ratio(m, kRate, kSize, 200.0f), 0.5f);
  EXPECT_FLOAT_EQ(low_band_energy_ratio(m, kRate, kSize, 199.0f), 0.25f);
  EXPECT_FLOAT_EQ(low_band_energy_ratio(m, kRate, kSize, 5000.0f), 0.75f);
}

}  // namespace
}  // namespace fft
