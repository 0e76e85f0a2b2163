/*
 * Checks cabinet impulse synthesis from its parts to the finished response: lengths and stored
 * rates, excitation taps, filter sections, magnitude, normalisation and the mean. Expected spectra
 * come from outside the library's own maths: fftw_magnitudes measures a response through FFTW, and
 * band_median reduces that to the figure normalisation should set. FFTW's planner is shared state,
 * so the helper takes the planner mutex around it.
 */
#include "fx/cabinet_response.h"

#include <fftw3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <vector>

#include "cabinet/models.h"
#include "fft/fftw_planner_lock.h"
#include "testing/signals.h"

using namespace fx;

namespace {

// |H| at k pi / 256 as FFTW computes it: the 512-point DFT of the impulse
// folded onto 512 samples takes exactly those frequencies.
std::array<double, 257> fftw_magnitudes(std::span<const float> h) {
  // The kernel exp(-j pi k i / 256) repeats every 512 samples of i, so sample 600 can be added to
  // slot 88 without changing a bin. Shorter responses are zero-padded.
  std::vector<double> folded(512, 0.0);
  for (std::size_t i = 0; i < h.size(); ++i) folded[i % 512] += h[i];
  std::vector<std::complex<double>> spectrum(257);
  fftw_plan plan;
  {
    // FFTW plans may execute concurrently but not be created or destroyed so, hence two locked
    // scopes with the execute between them. FFTW_ESTIMATE leaves the input untouched while
    // planning; a measuring flag would overwrite the folded samples.
    std::lock_guard lock(fft::fftw_planner_mutex());
    plan = fftw_plan_dft_r2c_1d(512, folded.data(),
                                reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  }
  fftw_execute(plan);
  {
    std::lock_guard lock(fft::fftw_planner_mutex());
    fftw_destroy_plan(plan);
  }
  std::array<double, 257> m{};
  for (std::size_t k = 0; k < 257; ++k) m[k] = std::abs(spectrum[k]);
  return m;
}

// Both ends belong to the band. An even count takes the upper middle value: bins 2 to 43 are 42
// values, and index 21 is the 22nd smallest.
double band_median(const std::array<double, 257>& m, std::size_t start, std::size_t end) {
  std::vector<double> band(m.begin() + start, m.begin() + end + 1);
  std::sort(band.begin(), band.end());
  return band[band.size() / 2];
}

TEST(CabinetResponse, ResponseLengthsFollowTheModelsAndTheRate) {
  // One length per model, so this table must grow with kCabinetModels. Lengths scale with the
  // rate: 960 samples at 48 kHz are 20 ms, hence 160 at 8 kHz and 3840 at 192 kHz for model 7.
  const std::size_t at_48k[] = {2160, 2400, 2640, 1920, 2400, 2880, 1200, 960};
  for (std::uint8_t model = 0; model < kCabinetModels; ++model) {
    const auto response = synthesize_cabinet(model, 48000);
    ASSERT_EQ(response.responses.size(), 1u);
    EXPECT_EQ(response.responses[0].size(), at_48k[model]) << int{model};
    EXPECT_EQ(response.sample_rate, 48000u);
  }
  const struct {
    std::uint32_t rate, stored;
    std::size_t samples;
  } model7[] = {{8000, 8000, 160}, {1000, 8000, 160}, {0, 8000, 160}, {192000, 192000, 3840}};
  for (const auto& c : model7) {
    const auto response = synthesize_cabinet(7, c.rate);
    EXPECT_EQ(response.responses[0].size(), c.samples) << c.rate;
    EXPECT_EQ(response.sample_rate, c.stored) << c.rate;
  }
}

TEST(CabinetResponse, ModelsBeyondSevenAreModelZero) {
  // Wrapping or clamping would select other models: 9 modulo 8 is 1, and 255 ends at 7 either way.
  const auto zero = synthesize_cabinet(0, 44100).responses;
  EXPECT_EQ(synthesize_cabinet(9, 44100).responses, zero);
  EXPECT_EQ(synthesize_cabinet(255, 44100).responses, zero);
}

TEST(CabinetResponse, ReflectionsLandOnTheirRoundedDelays) {
  const auto h = cabinet_detail::excitation(0, 48000.0f);
  ASSERT_EQ(h.size(), 2160u);
  std::vector<std::pair<std::size_t, float>> nonzero;
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (h[i] != 0.0f) nonzero.emplace_back(i, h[i]);
  }
  EXPECT_THAT(nonzero, testing::ElementsAre(testing::Pair(0, 1.0f), testing::Pair(15, 0.22f),
                                            testing::Pair(40, -0.14f), testing::Pair(91, 0.08f)));
}

TEST(CabinetResponse, DesignFrequenciesStopAtFortyFivePercentOfTheRate) {
  // Model 7: HP 70 Q 0.7; LP 6800 Q 0.7; PK 3000 +1 Q 1.5.
  const auto at_8k = cabinet_detail::sections(7, 8000.0f);
  ASSERT_EQ(at_8k.size(), 3u);
  const auto same = [](const Biquad& a, const Biquad& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
  };
  EXPECT_TRUE(same(at_8k[0], Biquad::high_pass(70.0f, 8000.0f, 0.7f)));
  // The limit at 8 kHz is 0.45 x 8000 = 3600 Hz, so of the three sections only the 6800 Hz
  // low-pass moves. At 48 kHz the limit is 21600 Hz and 6800 stays.
  EXPECT_TRUE(same(at_8k[1], Biquad::low_pass(3600.0f, 8000.0f, 0.7f)));
  EXPECT_TRUE(same(at_8k[2], Biquad::peaking(3000.0f, 1.0f, 8000.0f, 1.5f)));
  EXPECT_TRUE(
      same(cabinet_detail::sections(7, 48000.0f)[1], Biquad::low_pass(6800.0f, 48000.0f, 0.7f)));
}

TEST(CabinetResponse, MagnitudeResponseMatchesFftwAndTheDirectSum) {
  std::vector<std::vector<float>> impulses = {
      testing_support::noise(3000, 4, 0.3), {1.0f}, synthesize_cabinet(5, 192000).responses[0]};
  for (const auto& h : impulses) {
    const auto ours = magnitude_response(h);
    const auto reference = fftw_magnitudes(h);
    const double peak = *std::max_element(reference.begin(), reference.end());
    for (std::size_t k = 0; k < 257; ++k) EXPECT_NEAR(ours[k], reference[k], 1e-10 * peak) << k;
  }
  // And the sum written out term by term, without folding.
  const auto h = testing_support::noise(1100, 6, 0.3);
  const auto ours = magnitude_response(h);
  const double peak = *std::max_element(ours.begin(), ours.end());
  for (std::size_t k = 0; k < 257; k += 8) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
      sum += double{h[i]} * std::polar(1.0, -static_cast<double>(k * i) * std::numbers::pi / 256);
    }
    EXPECT_NEAR(ours[k], std::abs(sum), 1e-10 * peak) << k;
  }
}

// After normalisation the band's median is 1, or the peak rule holds the
// largest magnitude at 3.5; magnitudes measured by FFTW.
TEST(CabinetResponse, NormalisedResponsesHaveUnitBandMedianOrPeakOfThreePointFive) {
  // Bins are rate / 512 apart, so the edges shift with the rate while the upper one stays near 4
  // kHz: 43 x 93.75 = 4031 Hz at 48 kHz, 11 x 375 = 4125 Hz at 192 kHz.
  const struct {
    std::uint32_t rate;
    std::size_t start, end;
  } rates[] = {{8000, 10, 256}, {44100, 2, 46}, {48000, 2, 43}, {96000, 1, 21}, {192000, 1, 11}};
  for (const auto& r : rates) {
    for (std::uint8_t model = 0; model < kCabinetModels; ++model) {
      SCOPED_TRACE(testing::Message() << "model " << int{model} << " at " << r.rate);
      const auto m = fftw_magnitudes(synthesize_cabinet(model, r.rate).responses[0]);
      const double peak = *std::max_element(m.begin(), m.end());
      const double median = band_median(m, r.start, r.end);
      if (std::abs(peak - 3.5) < 3.5e-6) {
        EXPECT_LT(median, 1.0);
      } else {
        EXPECT_NEAR(median, 1.0, 1e-6);
        EXPECT_LT(peak, 3.5);
      }
    }
  }
}

// h = (1, a) has a magnitude that falls (a > 0) or rises (a < 0) with
// frequency, so the band median is one known bin: the band edges show in it.
TEST(CabinetResponse, NormalisationTakesTheMedianOfTheRatesBand) {
  const auto magnitude = [](float a, std::size_t k) {
    return std::abs(1.0 + static_cast<double>(a) *
                              std::polar(1.0, -static_cast<double>(k) * std::numbers::pi / 256));
  };
  // At 48 kHz the falling band 2 to 43 sorts ascending from bin 43, so the median at index 21 is
  // bin 43 - 21 = 22. The magnitudes lie between 1.5 and 0.5, so the scaled peak is at most 3 and
  // the 3.5 limit cannot interfere.
  const struct {
    std::uint32_t rate;
    std::size_t median_bin;  // of the falling response
  } cases[] = {{48000, 22}, {8000, 133}, {4000, 133}, {192000, 6}, {4000000000u, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<float> h{1.0f, 0.5f};
    normalize_cabinet_impulse(h, c.rate);
    const auto scale = static_cast<float>(1.0 / magnitude(0.5f, c.median_bin));
    EXPECT_FLOAT_EQ(h[0], scale);
    EXPECT_FLOAT_EQ(h[1], 0.5f * scale);
  }
  // Rising: the band median is far below the peak at Nyquist, so the peak rule binds.
  std::vector<float> rising{1.0f, -0.95f};
  // The peak is 1 + 0.95 = 1.95. The median, at bin 23, is about 0.28; bringing that to 1 would
  // lift the peak to about 7, so the gain is 3.5 / 1.95 instead.
  normalize_cabinet_impulse(rising, 48000);
  const auto scale = static_cast<float>(3.5 / 1.95);
  EXPECT_FLOAT_EQ(rising[0], scale);
  EXPECT_FLOAT_EQ(rising[1], -0.95f * scale);
}

TEST(CabinetResponse, EmptyAndSilentImpulsesStayUnchanged) {
  std::vector<float> empty;
  normalize_cabinet_impulse(empty, 48000);
  EXPECT_TRUE(empty.empty());
  std::vector<float> silent(100, 0.0f), faint(100, 0.0f);
  // A lone tap has the same magnitude at every bin, here 2^-24, so dividing by the median would
  // blow it up to 1. It has to count as silence.
  faint[3] = 0x1p-24f;
  normalize_cabinet_impulse(silent, 48000);
  normalize_cabinet_impulse(faint, 48000);
  EXPECT_THAT(silent, testing::Each(0.0f));
  EXPECT_EQ(faint[3], 0x1p-24f);
}

TEST(CabinetResponse, MeanImpulseAveragesTheResponses) {
  EXPECT_TRUE(CabinetResponse{}.mean_impulse().empty());
  EXPECT_TRUE((CabinetResponse{{{}, {1.0f}}, 48000}).mean_impulse().empty());
  const auto one = synthesize_cabinet(3, 48000);
  EXPECT_EQ(one.mean_impulse(), one.responses[0]);
  // The mean takes the first response's length, shorter ones count as zero past their end, and the
  // divisor stays 3: the sums are 3, 6 and 3.
  const CabinetResponse three{{{1.0f, 2.0f, 3.0f}, {2.0f, 2.0f}, {0.0f, 2.0f, 0.0f}}, 48000};
  const float third = 1.0f / 3.0f;
  EXPECT_THAT(three.mean_impulse(), testing::ElementsAre(3.0f * third, 6.0f * third, 3.0f * third));
}

TEST(CabinetResponseDeathTest, AResponseLongerThanTheFirstIsABrokenInvariant) {
  // The threadsafe style starts the test binary afresh for the dying child rather than continuing
  // from a fork. The second response's index 1 lies outside a mean sized by the first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CabinetResponse record{{{1.0f}, {1.0f, 2.0f}}, 48000};
  EXPECT_DEATH(record.mean_impulse(), "out-of-range index");
}

}  // namespace
