/*
 * Checks the short-time spectrum against hand-computed values, a direct double-precision DFT and
 * the exact errors for refused arguments. Most cases take a planned instance from make, then call
 * magnitudes for one frame or analyze for a hopped signal. reference_spectrum does not call the
 * library, so agreement with it covers window, zero padding and scaling together. The cases share
 * no state and can run in any order.
 */
#include "fft/stft_spectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

namespace fft {
namespace {

using testing::FloatNear;

// Meant for sizes create accepts; the refused sizes 0 and 2^40 are tested on create itself, where
// the error can be read.
StftSpectrum make(std::size_t n) {
  auto stft = StftSpectrum::create(n);
  EXPECT_TRUE(stft.has_value());
  return std::move(*stft);
}

// |DFT| of the frame weighted by the symmetric Hann window, all in double.
std::vector<double> reference_spectrum(std::span<const float> frame, std::size_t n) {
  std::vector<double> out(n / 2 + 1);
  for (std::size_t k = 0; k < out.size(); ++k) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // A one-point window is 1, since the general formula would divide by n - 1 = 0. For n = 4 it
      // gives 0, 0.75, 0.75, 0.
      const double w = n == 1 ? 1.0 : 0.5 * (1 - std::cos(2 * std::numbers::pi * i / (n - 1)));
      const double x = (i < frame.size() ? frame[i] : 0.0) * w;
      // Reducing k * i modulo n in integers keeps the angle within one turn without changing the
      // DFT term. With n = 1024, k = 512 and i = 3, 1536 becomes 512, half a turn.
      const double a = -2 * std::numbers::pi * static_cast<double>(k * i % n) / n;
      re += x * std::cos(a);
      im += x * std::sin(a);
    }
    out[k] = std::hypot(re, im);
  }
  return out;
}

TEST(StftSpectrum, ZeroFrameSizeIsRefused) {
  auto stft = StftSpectrum::create(0);
  ASSERT_FALSE(stft.has_value());
  EXPECT_EQ(stft.error(), StftError::zero_frame_size());
  EXPECT_EQ(error_text(stft.error()), "STFT frame size must be nonzero");
}

TEST(StftSpectrum, SingleSampleFrame) {
  const auto stft = make(1);
  EXPECT_THAT(stft.window(), testing::ElementsAre(1.0f));
  EXPECT_THAT(*stft.magnitudes(std::vector<float>{-0.25f}, 1), testing::ElementsAre(0.25f));
}

TEST(StftSpectrum, FourOnesGiveKnownMagnitudes) {
  const auto stft = make(4);
  EXPECT_THAT(stft.window(),
              testing::ElementsAre(0.0f, FloatNear(0.75f, 1e-6f), FloatNear(0.75f, 1e-6f), 0.0f));
  const auto mags = stft.magnitudes(std::vector<float>(4, 1.0f), 4);
  ASSERT_TRUE(mags.has_value());
  // Only the two middle samples survive the window: bin 0 is 0.75 + 0.75, bin 1 is 0.75 |-i - 1| =
  // 1.0606602, and in bin 2 the terms -0.75 and 0.75 cancel.
  EXPECT_THAT(*mags, testing::ElementsAre(FloatNear(1.5f, 1e-6f), FloatNear(1.0606602f, 1e-6f),
                                          FloatNear(0.0f, 1e-6f)));
}

TEST(StftSpectrum, BinCountAndInputLimit) {
  const auto stft = make(8192);
  const std::vector<float> samples(8192, 0.1f);
  EXPECT_EQ(stft.magnitudes(samples, 8192)->size(), 4097u);
  // The bin count follows the planned size, 16384 / 2 + 1, even when the limit admits only 10
  // samples.
  EXPECT_EQ(make(16384).magnitudes(samples, 10)->size(), 8193u);

  // The limit itself is refused, not the sample count: samples holds exactly 8192 values.
  const auto over = stft.magnitudes(samples, 8193);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), StftError::input_limit(8193, 8192));
  EXPECT_EQ(error_text(over.error()), "STFT input limit 8193 exceeds planned frame size 8192");
}

TEST(StftSpectrum, EmptyInputOrZeroLimitGivesZeros) {
  const auto stft = make(16);
  EXPECT_THAT(*stft.magnitudes({}, 16), testing::Each(0.0f));
  EXPECT_THAT(*stft.magnitudes(std::vector<float>(16, 1.0f), 0), testing::Each(0.0f));
  // Each also holds for an empty result, so the count 16 / 2 + 1 = 9 needs its own check.
  EXPECT_EQ(stft.magnitudes({}, 16)->size(), 9u);
}

TEST(StftSpectrum, ShortInputUsesTheFrontOfTheFullWindow) {
  const auto stft = make(64);
  std::vector<float> samples(64);
  for (std::size_t i = 0; i < 64; ++i) samples[i] = std::sin(0.3f * static_cast<float>(i));
  const auto got = *stft.magnitudes(samples, 40);
  // Reference: the 64-point window applied to the first 40 samples, rest zero.
  std::vector<float> truncated(samples.begin(), samples.begin() + 40);
  const auto want = reference_spectrum(truncated, 64);
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-4);
}

TEST(StftSpectrum, ChirpMatchesDoublePrecisionDft) {
  constexpr std::size_t kN = 1024;
  constexpr double kRate = 8000;
  std::vector<float> chirp(4000);
  for (std::size_t i = 0; i < chirp.size(); ++i) {
    const double t = i / kRate;
    // The phase 100 t + 900 t^2 sweeps the frequency as 100 + 1800 t, from 100 Hz to about 1000 Hz
    // over the half second.
    chirp[i] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * (100 * t + 900 * t * t)));
  }
  const auto stft = make(kN);
  const auto frames = stft.analyze(chirp, {kN, 1500, 8000});
  ASSERT_TRUE(frames.has_value());
  // Frames start at 0, 1500 and 3000; the next start, 4500, lies past the 4000 samples. The last
  // frame has only 1000 samples and is padded with 24 zeros.
  ASSERT_EQ(frames->size(), 3u);
  for (std::size_t f = 0; f < frames->size(); ++f) {
    const std::size_t start = f * 1500;
    const std::size_t count = std::min(kN, chirp.size() - start);
    const auto want = reference_spectrum(std::span(chirp).subspan(start, count), kN);
    const double peak = *std::max_element(want.begin(), want.end());
    const auto& got = (*frames)[f].magnitudes;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      // The error bound is relative to the bin, but never tighter than 1e-6 of the frame's peak,
      // so bins near zero are not held to a precision binary32 cannot give beside strong ones.
      EXPECT_LE(std::abs(got[k] - want[k]), 1e-4 * std::max(want[k], 1e-2 * peak))
          << "frame " << f << " bin " << k;
    }
    EXPECT_FLOAT_EQ((*frames)[f].time, static_cast<float>(start) / 8000.0f);
  }
}

TEST(StftSpectrum, AnalyzeChecksFrameSizeAndPadsSmallerFrames) {
  const auto stft = make(32);
  const auto too_big = stft.analyze(std::vector<float>(100, 1.0f), {33, 8, 100});
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error(), StftError::input_limit(33, 32));
  EXPECT_TRUE(stft.analyze({}, {32, 8, 100})->empty());

  std::vector<float> signal(40);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(i % 7) - 3.0f;
  const auto frames = *stft.analyze(signal, {16, 16, 100});
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    const auto direct = *stft.magnitudes(
        std::span(signal).subspan(f * 16, std::min<std::size_t>(16, 40 - f * 16)), 16);
    // Exact equality is intended: a 16-sample frame on the 32-point plan must match magnitudes
    // with limit 16, including the last frame, which has only 8 samples left.
    EXPECT_EQ(frames[f].magnitudes, direct);
  }
}

TEST(StftSpectrum, OneInstanceServesSeveralThreads) {
  const auto stft = make(2048);
  std::vector<float> signal(2048);
  for (std::size_t i = 0; i < signal.size(); ++i)
    signal[i] = std::sin(0.05f * static_cast<float>(i));
  const auto want = *stft.magnitudes(signal, 2048);
  std::vector<std::thread> threads;
  // One int per thread, not vector<bool>, whose packed bits would make writes to neighbouring
  // elements a data race.
  std::vector<int> equal(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; the referenced objects outlive
    // the threads, which are joined before the function ends.
    threads.emplace_back([&, t] {
      // Planning concurrently too: every instance plans under the shared lock.
      auto own = StftSpectrum::create(512 + 256 * t);
      bool same = own.has_value();
      for (int r = 0; r < 8; ++r) same = same && *stft.magnitudes(signal, 2048) == want;
      equal[t] = same;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_THAT(equal, testing::Each(1));
}

}  // namespace
}  // namespace fft

namespace fft {
namespace {

TEST(StftSpectrum, LengthBeyondTheFftLibraryIsAnFftError) {
  // 2^40 is nonzero, so it passes the zero-size rule and must come back as an error of the
  // transform, with its text behind the "FFT failed" prefix.
  const auto stft = StftSpectrum::create(std::size_t{1} << 40);
  ASSERT_FALSE(stft.has_value());
  EXPECT_EQ(stft.error().kind, StftErrorKind::Fft);
  EXPECT_EQ(error_text(stft.error()), "FFT failed: real FFT length 1099511627776 is too large");
}

}  // namespace
}  // namespace fft
