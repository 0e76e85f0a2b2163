/*
 * Checks the mel band levels computed from a magnitude spectrum, and the root mean square helper.
 * Most cases put a single nonzero bin at a known frequency, bin * rate / size, and look at which
 * band reacts or whether any does. Input with nothing to measure must give exact zeros, unlike a
 * quiet band beside a loud one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "fft/mel_bands.h"
#include "fft/rms.h"

namespace fft {
namespace {

TEST(MelBands, DegenerateOrSilentInputGivesZeros) {
  const std::vector<float> silent(8193, 0.0f), one_bin{5.0f};
  std::vector<float> low(8193, 0.0f);
  low[0] = 10.0f;
  low[10] = 4.0f;  // 26.9 Hz: below the 30 Hz edge
  // The cases are silence, a zero rate, a spectrum with one bin, and energy lying only below the
  // lowest band.
  for (const auto& [mags, rate, size] : {std::tuple{&silent, 44100u, 16384u},
                                         {&silent, 0u, 16384u},
                                         {&one_bin, 44100u, 16384u},
                                         {&low, 44100u, 16384u}}) {
    EXPECT_THAT(mel_bands(*mags, rate, size), testing::Each(0.0f));
  }
  EXPECT_THAT(mel_bands({}, 44100, 16384), testing::Each(0.0f));
  EXPECT_THAT(mel_bands(silent, 44100, 0), testing::Each(0.0f));
}

TEST(MelBands, ThousandHertzToneFillsBandFour) {
  std::vector<float> mags(8193, 0.0f);
  mags[372] = 3.0f;  // 1001.3 Hz at 44.1 kHz, N = 16384
  const auto bands = mel_bands(mags, 44100, 16384);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    if (b == 4) {
      // The value is ln(1 + 1 + 1e-6), and the quiet bands hold ln(1 + 1e-6), about 1e-6. This
      // fits levels taken relative to the loudest band, so the tone's magnitude of 3 does not
      // show.
      EXPECT_NEAR(bands[b], 0.6931477f, 1e-6f);
    } else {
      EXPECT_NEAR(bands[b], 1e-6f, 1e-7f) << b;
    }
  }
}

TEST(MelBands, TopEdgeFollowsTheRate) {
  // 12 kHz counts at 44.1 kHz (edge 16 kHz), not at 22.05 kHz (edge 11025 Hz).
  struct Case {
    std::uint32_t rate;
    std::size_t size;
    std::size_t bin;
    bool counted;
  };
  // Where size equals rate, a bin is 1 Hz wide. At rate 50 half the rate is 25 Hz, below the 30 Hz
  // lower edge, so the top edge is held at 31 Hz and the range never becomes empty.
  const Case cases[] = {
      {44100, 44100, 12000, true},  {22050, 22050, 12000, false}, {22050, 22050, 11025, true},
      {44100, 44100, 16001, false}, {50, 100, 61, true},  // 30.5 Hz: inside 30..31 Hz
      {50, 100, 63, false},                               // 31.5 Hz
  };
  for (const Case& c : cases) {
    std::vector<float> mags(c.bin + 2, 0.0f);
    mags[c.bin] = 1.0f;
    const auto bands = mel_bands(mags, c.rate, c.size);
    const float loudest = *std::max_element(bands.begin(), bands.end());
    // A counted tone reads about 0.69 and an ignored one leaves zeros, so 0.5 separates them.
    EXPECT_EQ(loudest > 0.5f, c.counted) << c.rate << " Hz, bin " << c.bin;
  }
}

TEST(MelBands, NegativeMagnitudesCountAsZero) {
  // Squaring these without clamping first would turn them into energy.
  std::vector<float> mags(8193, -1.0f);
  EXPECT_THAT(mel_bands(mags, 44100, 16384), testing::Each(0.0f));
  mags[372] = 2.0f;
  EXPECT_NEAR(mel_bands(mags, 44100, 16384)[4], 0.6931477f, 1e-6f);
}

TEST(Rms, RootMeanSquare) {
  EXPECT_EQ(rms({}), 0.0f);
  // The mean square is (9 + 16) / 2 = 12.5.
  EXPECT_FLOAT_EQ(rms(std::vector<float>{3.0f, -4.0f}), std::sqrt(12.5f));
  EXPECT_FLOAT_EQ(rms(std::vector<float>(10, -0.5f)), 0.5f);
}

}  // namespace
}  // namespace fft
