/*
 * Checks the percussion feature code against independent arithmetic: a hand-written transform, a
 * direct double-precision sum, hand-worked band edges and small synthetic signals. The tests climb
 * from the transform, through one frame's spectrum and the mapping of bands to bins, to the
 * sequence of frames. Frames are 1024 samples long and start 256 apart, and each spectrum has 1025
 * bins. Rises and fluxes compare a frame with the one before it, so the signals are laid out by
 * which frames they reach.
 */
#include "onset/percussion_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace onset {
namespace {

// The 2048-point transform written out step by step: single-precision tables of
// cos and sin(2 pi j / 2048), the 11-bit reversal and the table-driven
// decimation-in-time butterflies, t = (c b.re + s b.im, c b.im - s b.re).
void reference_fft(std::vector<float>& re, std::vector<float>& im) {
  constexpr std::size_t n = 2048;
  constexpr float kPi = 3.1415927f;
  std::vector<float> cosines(n / 2), sines(n / 2);
  for (std::size_t j = 0; j < n / 2; ++j) {
    // The factors are multiplied in single precision and in this order because the test compares
    // bits; a table computed in double and then narrowed could round differently.
    const float angle = 2.0f * kPi * static_cast<float>(j) / 2048.0f;
    cosines[j] = std::cos(angle);
    sines[j] = std::sin(angle);
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t r = 0;
    // Bit b moves to bit 10 - b, so k = 1 becomes 1024 and k = 3 becomes 1536.
    for (int b = 0; b < 11; ++b) r |= ((k >> b) & 1u) << (10 - b);
    // Swapping only when k < r handles each pair once; without the test the second visit would
    // undo the first.
    if (k < r) {
      std::swap(re[k], re[r]);
      std::swap(im[k], im[r]);
    }
  }
  for (std::size_t d = 2; d <= n; d *= 2) {
    // The same half-circle table serves every stage through its stride: d = 2 reads only entry 0,
    // d = 2048 reads entries 0 to 1023 one by one.
    const std::size_t h = d / 2, step = n / d;
    for (std::size_t block = 0; block < n; block += d) {
      for (std::size_t k = 0; k < h; ++k) {
        const float c = cosines[k * step], s = sines[k * step];
        const std::size_t a = block + k, b = a + h;
        const float t_re = c * re[b] + s * im[b];
        const float t_im = c * im[b] - s * re[b];
        // The upper values are saved first, since both outputs need them and the next lines
        // overwrite them in place.
        const float a_re = re[a], a_im = im[a];
        re[a] = a_re + t_re;
        im[a] = a_im + t_im;
        re[b] = a_re - t_re;
        im[b] = a_im - t_im;
      }
    }
  }
}

// Seeded, so equal arguments give equal samples and a failure can be repeated.
std::vector<float> noise(std::size_t n, std::uint32_t seed, float scale = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-scale, scale);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

TEST(PercussionFft, ThePlanGivesTheTableDrivenTransformToTheBit) {
  const PercussionFft plan;
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::vector<float> re = noise(2048, seed), im(2048, 0.0f);
    // Odd seeds keep a purely real input; even seeds add a small imaginary part so that the im
    // paths are tested too.
    if (seed % 2 == 0) im = noise(2048, seed + 100, 1e-3f);
    std::vector<float> want_re = re, want_im = im;
    reference_fft(want_re, want_im);
    plan.plan().transform(re, im, false);
    for (std::size_t k = 0; k < 2048; ++k) {
      // Comparing bit patterns is stricter than comparing floats: +0 and -0 count as different.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(re[k]), std::bit_cast<std::uint32_t>(want_re[k]))
          << "seed " << seed << " bin " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(im[k]), std::bit_cast<std::uint32_t>(want_im[k]))
          << "seed " << seed << " bin " << k;
    }
  }
}

TEST(PercussionFft, FrameSpectrumAgreesWithANaiveTransform) {
  const PercussionFft plan;
  std::vector<float> frame = noise(1024, 9, 0.5f);
  for (std::size_t n = 0; n < 1024; ++n)  // a tone on top, so that one bin stands out
    frame[n] += 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 * n / 44100.0));
  const std::vector<float> m = frame_spectrum(plan, frame);
  ASSERT_EQ(m.size(), 1025u);
  double mean = 0.0;
  for (float x : frame) mean += x;
  // The mean is taken off before the window; windowing first would leak the offset into the lowest
  // bins.
  mean /= 1024.0;
  std::vector<double> want(1025);
  double largest = 0.0;
  for (std::size_t k = 0; k < 1025; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < 1024; ++n) {
      // Dividing by 1024, not 1023, makes this the periodic Hann window, whose weights sum to 512.
      const double w = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / 1024.0));
      const double x = (frame[n] - mean) * w;
      // The angle divides by 2048 though only 1024 samples are summed, which equals padding the
      // frame with zeros to twice its length.
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * n) / 2048.0;
      re += x * std::cos(angle);
      im += x * std::sin(angle);
    }
    // Dividing by the window's sum makes a sine of amplitude 0.8 peak near 0.4, half its
    // amplitude.
    want[k] = std::hypot(re, im) / 512.0;
    largest = std::max(largest, want[k]);
  }
  // The tolerance scales with the largest bin, as single-precision error in near-empty bins
  // follows the strong ones.
  for (std::size_t k = 0; k < 1025; ++k) EXPECT_NEAR(m[k], want[k], 1e-5 * largest) << k;
}

TEST(PercussionBandsTest, EdgesFollowTheRoundingAndCollapseAboveNyquist) {
  struct Case {
    std::uint32_t rate;
    PercussionBands::Band band;
    BinRange want;
  };
  using B = PercussionBands;
  // Both ends are inclusive bins. At 8000 Hz a bin is 3.906 Hz wide and the last one is 1024, so
  // bands lying above 4000 Hz collapse onto it.
  const Case cases[] = {
      {44100, B::deep, {2, 4}},  // 35 / 21.533 = 1.63, 84 / 21.533 = 3.9
      {44100, B::upper_mid, {53, 167}},
      {44100, B::air, {348, 766}},
      {44100, B::pitch, {2, 15}},
      {8000, B::air, {1024, 1024}},
      {8000, B::sizzle_flux, {1024, 1024}},
      {8000, B::presence, {717, 1024}},
      {1000, B::deep, {72, 172}},
      {400000, B::deep, {1, 1}},  // 35 Hz is below one bin: never the DC bin
  };
  for (const Case& c : cases) {
    const PercussionBands bands = PercussionBands::make(c.rate);
    EXPECT_EQ(bands[c.band], c.want) << c.rate << " band " << int(c.band);
  }
  // A collapsed band still counts one bin, so dividing by its width stays defined.
  EXPECT_EQ(PercussionBands::make(8000)[B::air].width(), 1u);
}

TEST(PercussionFrames, FrameCountsAndTheFirstFrame) {
  struct Case {
    std::size_t samples;
    std::size_t frames;
  };
  // The count is (samples - 1024) / 256 + 1, rounded down, so a partial hop at the end adds no
  // frame: 2047 gives 1023 / 256 = 3, plus 1.
  const Case cases[] = {{1024, 1}, {1279, 1}, {1280, 2}, {2047, 4}, {44100, 169}};
  for (const Case& c : cases) {
    EXPECT_EQ(compute_percussion_frames(noise(c.samples, 5, 0.3f), 44100).size(), c.frames)
        << c.samples;
  }
  const auto one = compute_percussion_frames(noise(1024, 6, 0.3f), 44100);
  const PercussionFrame& f = one[0];
  EXPECT_GT(f.upper_mid_mag, 0.0f);
  // The first frame has no predecessor, so its rises and fluxes must be zero even though its bands
  // hold energy.
  for (float v : {f.deep_rise, f.low_rise, f.low_mid_rise, f.upper_mid_rise, f.presence_rise,
                  f.air_rise, f.low_mid_rms_rise, f.upper_mid_rms_rise, f.air_rms_rise, f.kick_flux,
                  f.snare_flux, f.hat_flux})
    EXPECT_EQ(v, 0.0f);
}

TEST(PercussionFrames, TheTopAirBandHoldsOnlyTheAirBandsTop) {
  // 11000 / 21.533 = 510.8. A tone in the air band's top is in both bands; one in its
  // lower part only in the air band.
  EXPECT_EQ(PercussionBands::make(44100)[PercussionBands::top_air], (BinRange{511, 766}));
  struct Case {
    double hz;
    bool in_top;
  };
  // 13000 Hz falls near bin 604, inside 511 to 766; 9000 Hz falls near bin 418, inside the air
  // band but below its top.
  const Case cases[] = {{13000.0, true}, {9000.0, false}};
  for (const Case& c : cases) {
    std::vector<float> x(2048);
    for (std::size_t n = 0; n < x.size(); ++n)
      x[n] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * c.hz * n / 44100.0));
    const PercussionFrame f = compute_percussion_frames(x, 44100).back();
    EXPECT_GT(f.air_mag, 0.1f) << c.hz;
    if (c.in_top)
      EXPECT_NEAR(f.top_air_mag, f.air_mag, 0.01f * f.air_mag) << c.hz;
    else
      EXPECT_LT(f.top_air_mag, 0.01f * f.air_mag) << c.hz;
  }
}

TEST(PercussionFrames, DirectCurrentGivesNothingButTheBandsFirstPitchBin) {
  const auto frames = compute_percussion_frames(std::vector<float>(1536, 0.25f), 44100);
  ASSERT_EQ(frames.size(), 3u);
  const float bw = 44100.0f * (1.0f / 2048.0f);
  for (const PercussionFrame& f : frames) {
    // With the mean removed the spectrum is all zero, so every ratio here must yield 0 rather than
    // NaN.
    for (float v : {f.deep_mag, f.low_mag, f.low_mid_mag, f.upper_mid_mag, f.presence_mag,
                    f.air_mag, f.centroid_hz, f.upper_mid_flatness, f.presence_flatness,
                    f.pitch_peakiness, f.kick_flux, f.hat_flux})
      EXPECT_EQ(v, 0.0f);
    // The level still includes the offset, so it is measured without the mean removed.
    EXPECT_EQ(f.frame_rms, 0.25f);
    EXPECT_EQ(f.pitch_hz, bw * 2.0f);  // bin lo of the pitch band
  }
}

TEST(PercussionFrames, ASteadyToneRisesOnceAndAQuieterFrameNeverGoesNegative) {
  std::vector<float> x(4096);
  for (std::size_t n = 0; n < x.size(); ++n) {
    // With the padding the drop sits at sample 4096, where frame 12 ends; frame 13 is the first to
    // contain quieter samples.
    const float level = n < 3072 ? 0.5f : 0.1f;  // the last hops get quieter
    x[n] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * 2000.0 * n / 44100.0));
  }
  std::vector<float> padded(1024, 0.0f);  // silence first, so the tone starts in a later frame
  padded.insert(padded.end(), x.begin(), x.end());
  const auto frames = compute_percussion_frames(padded, 44100);
  float largest_rise = 0.0f;
  for (const PercussionFrame& f : frames) largest_rise = std::max(largest_rise, f.upper_mid_rise);
  EXPECT_GT(largest_rise, 0.1f);
  // Fully inside the steady part (frames 8 to 11 cover samples 2048..4096 of the tone).
  for (std::size_t i = 9; i <= 11; ++i) {
    EXPECT_LT(frames[i].snare_flux, 1e-3f) << i;
    EXPECT_LT(frames[i].upper_mid_rise, 1e-3f * frames[i].upper_mid_mag) << i;
  }
  for (const PercussionFrame& f : frames) {
    // Falling bins must add nothing, or the drop in level would pull the fluxes below zero.
    EXPECT_GE(f.snare_flux, 0.0f);
    EXPECT_GE(f.kick_flux, 0.0f);
    EXPECT_GE(f.hat_flux, 0.0f);
  }
}

TEST(PercussionFrames, TheFluxesAreTheBandFunctionsOfEachFrameAndTheOneBefore) {
  // The frames keep each bin's log for the next frame; the fluxes must still be, to the
  // bit, band_log_flux over the two frames' spectra.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<float> x(1024 + 256 * 12);
  for (std::size_t n = 0; n < x.size(); ++n)
    x[n] = unit(rng) * (n % 2048 < 600 ? 0.8f : 0.05f);  // bursts, so the fluxes rise
  const auto frames = compute_percussion_frames(x, 44100);
  const PercussionFft plan;
  const PercussionBands bands = PercussionBands::make(44100);
  using B = PercussionBands;
  const auto spectrum = [&](std::size_t i) {
    // Frame i starts at sample i * 256, the same hop the frames use.
    return frame_spectrum(plan, std::span<const float>(x).subspan(i * 256, 1024));
  };
  const auto flux = [&](const std::vector<float>& m, const std::vector<float>& p, B::Band band,
                        float gamma) {
    // band_log_flux returns a sum over bins; dividing by the width turns it into a mean per bin.
    return band_log_flux(m, p, bands[band], gamma) / static_cast<float>(bands[band].width());
  };
  ASSERT_EQ(frames.size(), 13u);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const std::vector<float> m = spectrum(i), p = spectrum(i - 1);
    EXPECT_EQ(frames[i].kick_flux, flux(m, p, B::kick_flux, 12.0f)) << i;
    EXPECT_EQ(frames[i].snare_flux,
              0.35f * flux(m, p, B::upper_mid, 16.0f) + 0.65f * flux(m, p, B::body_flux, 18.0f))
        << i;
    EXPECT_EQ(frames[i].hat_flux, flux(m, p, B::sizzle_flux, 85.0f)) << i;
  }
  float kick = 0.0f, snare = 0.0f, hat = 0.0f;  // the bursts' onsets do rise
  for (const PercussionFrame& f : frames) {
    kick = std::max(kick, f.kick_flux);
    snare = std::max(snare, f.snare_flux);
    hat = std::max(hat, f.hat_flux);
  }
  // Guards the equalities above from passing merely because both sides are zero.
  EXPECT_GT(std::min({kick, snare, hat}), 0.01f);
}

TEST(BandFunctions, FlatnessPeakAndCentroid) {
  std::vector<float> m(1025, 0.0f);
  // A silent band has flatness 0, not 0 / 0.
  EXPECT_EQ(band_flatness(m, {10, 20}), 0.0f);
  std::fill(m.begin() + 10, m.begin() + 21, 0.5f);
  EXPECT_FLOAT_EQ(band_flatness(m, {10, 20}), 1.0f);
  EXPECT_FLOAT_EQ(band_rms(m, {10, 20}), 0.5f);
  // Four bins of 0.5 give sqrt(4 * 0.25) = 1: the root of the summed squares, with no division by
  // the width.
  EXPECT_FLOAT_EQ(band_magnitude(m, {10, 13}), 1.0f);
  m[15] = 2.0f;
  m[14] = 1.0f;  // refinement leans toward the larger neighbour
  const BandPeak peak = band_peak(m, {10, 20}, 10.0f);
  // p = 1, q = 0.5, d = 1 - 4 + 0.5 = -2.5: offset 0.5 * 0.5 / -2.5 = -0.1.
  EXPECT_FLOAT_EQ(peak.frequency_hz, 149.0f);
  // Peak over band mean: nine bins of 0.5 plus 2 and 1 make 7.5 over 11 bins.
  EXPECT_FLOAT_EQ(peak.peakiness, 2.0f / (7.5f / 11.0f));
  const BandPeak edge = band_peak(m, {15, 20}, 10.0f);  // the peak at the edge stays unrefined
  EXPECT_FLOAT_EQ(edge.frequency_hz, 150.0f);
  std::vector<float> two(1025, 0.0f);
  two[100] = 1.0f;
  two[300] = 1.0f;
  EXPECT_FLOAT_EQ(spectral_centroid(two, 2.0f), 400.0f);
  std::vector<float> quieter(1025, 0.0f);
  EXPECT_EQ(band_log_flux(quieter, two, {90, 310}, 12.0f), 0.0f);
  // Each of the two risen bins adds log(1 + 12 * 1), and the sum is not averaged.
  EXPECT_FLOAT_EQ(band_log_flux(two, quieter, {90, 310}, 12.0f), 2.0f * std::log(13.0f));
}

}  // namespace
}  // namespace onset
