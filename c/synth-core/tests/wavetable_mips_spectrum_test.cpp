/*
 * Checks how source frames become band-limited tables and how spectral partials become phasors
 * with phase steps. Signals are sums of a few known sinusoids, so each table can be compared with
 * a closed formula holding just the harmonics its cutoff keeps. The transform plan has to match
 * the frame length, and the same plan serves the forward transform and the level build. Broken
 * preconditions are expected to abort, which the death tests match by message. The last test runs
 * the standard preparers for both bank kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft/prepared_fft.h"
#include "synth/asset_plan.h"
#include "synth/modular_host.h"
#include "synth/prepared_spectrum.h"
#include "synth/wavetable/mips.h"

namespace synth {
namespace {

constexpr double kPi = 3.141592653589793;

// A frame of harmonics 1, 3 and 200 (with a DC offset) and its spectrum.
std::vector<float> frame(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
    x[i] = static_cast<float>(0.25 + std::sin(t + 0.3) + 0.5 * std::sin(3 * t) +
                              0.25 * std::cos(200 * t));
  }
  return x;
}

TEST(WavetableMips, CutoffsHalveAndEachLevelKeepsItsHarmonics) {
  const std::size_t n = 2048;
  const fft::PreparedFft plan(n);
  const std::vector<std::vector<float>> frames{frame(n)};
  const auto spectra = SpectralFrames::transform(frames, plan);
  const auto levels = WavetableMips::build(12, spectra, 1, n, plan);
  std::vector<std::uint64_t> cutoffs;
  for (const MipLevel& level : levels) cutoffs.push_back(level.cutoff);
  // The first cutoff is 2048 / 2 - 1 = 1023. Each next one is half the last, rounded down, and it
  // stays at 1 once there, so asking for 12 levels repeats the final cutoff.
  EXPECT_EQ(cutoffs, (std::vector<std::uint64_t>{1023, 511, 255, 127, 63, 31, 15, 7, 3, 1, 1, 1}));
  struct Case {
    std::size_t level;
    double third, two_hundredth;  // the amplitudes kept
  };
  // The cutoff is inclusive. Level 2 (255) keeps harmonic 200 and level 3 (127) drops it; level 8
  // (3) still keeps harmonic 3 and level 9 (1) has only the fundamental.
  const Case cases[] = {
      {0, 0.5, 0.25}, {2, 0.5, 0.25}, {3, 0.5, 0.0}, {8, 0.5, 0.0}, {9, 0.0, 0.0}};
  for (const Case& c : cases) {
    const std::vector<float>& table = levels[c.level].tables[0];
    ASSERT_EQ(table.size(), n);
    // The table is allocated at its exact length, with no spare capacity.
    EXPECT_EQ(table.capacity(), n);
    for (std::size_t i = 0; i < n; i += 61) {
      const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
      const double expected =
          std::sin(t + 0.3) + c.third * std::sin(3 * t) + c.two_hundredth * std::cos(200 * t);
      EXPECT_NEAR(table[i], expected, 2e-5) << c.level << " " << i;  // no DC
    }
  }
}

TEST(WavetableMips, RowsCoverAdjacentFundamentalRanges) {
  const std::vector<std::uint64_t> counts{1023, 511};
  // The top fundamental of a row is limit / harmonics: 21600 / 1023 = 21.114 Hz, and the first row
  // starts at half of that. The second ends at 21600 / 511 = 42.270 Hz.
  const auto at_48k = mixture_rows(counts, 2, 0.45 * 48000.0);
  ASSERT_EQ(at_48k.size(), 2u);
  EXPECT_NEAR(at_48k[0].lower_hz, 10.557, 1e-3);
  EXPECT_NEAR(at_48k[0].lower_hz + at_48k[0].width_hz, 21.114, 1e-3);
  // Compared exactly: the row starts at the quotient that ends the row before it, so the ranges
  // meet.
  EXPECT_EQ(at_48k[1].lower_hz, 21600.0 / 1023.0);
  EXPECT_NEAR(at_48k[1].lower_hz + at_48k[1].width_hz, 42.270, 1e-3);
  EXPECT_EQ(at_48k[1].data_index, 1u);
  EXPECT_EQ(at_48k[1].harmonics, 511u);
  const auto at_1536k = mixture_rows(counts, 2, 0.45 * 1536000.0);
  // The rate is 32 times higher, and so are both edges: 10.557 * 32 is about 337.83.
  EXPECT_NEAR(at_1536k[0].lower_hz, 337.83, 1e-2);
  EXPECT_NEAR(at_1536k[0].lower_hz + at_1536k[0].width_hz, 675.66, 1e-2);
}

TEST(WavetableMipsDeathTest, LevelsWithoutDataOrShortSpectraAbort) {
  const std::vector<std::uint64_t> counts{1023, 511};
  // Two harmonic counts come with data for one level only.
  EXPECT_DEATH(mixture_rows(counts, 1, 21600.0), "level data");
  const fft::PreparedFft plan(256);
  // The spectrum holds 128 bins where the 256-point plan needs more.
  const std::vector<SpectralFrame> spectra{
      SpectralFrame{std::vector<float>(128), std::vector<float>(128)}};
  EXPECT_DEATH(WavetableMips::build(1, spectra, 1, 256, plan), "shorter");
}

TEST(WavetableMips, ResynthesisKeepsHarmonicsOneToM) {
  // A 256-point source with harmonics 1 and 5, resynthesised at 1024 points.
  const std::size_t source = 256;
  const std::size_t target = 1024;
  FrameSpectrum64 spectrum{std::vector<double>(source), std::vector<double>(source, 0.0)};
  for (std::size_t i = 0; i < source; ++i) {
    const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(source);
    spectrum.re[i] = std::cos(t) + 0.5 * std::sin(5 * t);
  }
  const fft::PreparedFft64 forward(source);
  // Transforms in place: the time samples in re are replaced by the spectrum, with im zero
  // beforehand because the signal is real.
  forward.forward(spectrum.re, spectrum.im);
  const fft::PreparedFft64 inverse(target);
  // The length ratio, 1024 / 256 = 4. With it the harmonics come back at their source amplitudes
  // of 1 and 0.5.
  const double scale = static_cast<double>(target) / static_cast<double>(source);
  const std::vector<FrameSpectrum64> spectra{spectrum};
  struct Case {
    std::uint64_t m;
    double fifth;
  };
  // Zero harmonics give silence, 4 stops just short of the fifth, 5 includes it, and 100 adds
  // nothing because the source has no more content.
  for (const Case c : {Case{0, 0.0}, Case{4, 0.0}, Case{5, 0.5}, Case{100, 0.5}}) {
    const auto tables = resynthesise(spectra, target, c.m, scale, source, inverse);
    ASSERT_EQ(tables.size(), 1u);
    const double first = c.m == 0 ? 0.0 : 1.0;
    for (std::size_t j = 0; j < target; j += 37) {
      const double t = 2.0 * kPi * static_cast<double>(j) / static_cast<double>(target);
      // The first coefficient of cell j is the waveform's value at j / 1024.
      EXPECT_NEAR(tables[0].cells()[j].c[0], first * std::cos(t) + c.fifth * std::sin(5 * t), 1e-12)
          << c.m << " " << j;
    }
  }
  // 128 is half the source length and is refused by aborting, while 100 above is accepted.
  EXPECT_DEATH(resynthesise(spectra, target, 128, scale, source, inverse), "harmonic count");
}

TEST(PreparedSpectrum, PhasorsFractionsAndWrappedSteps) {
  auto p = [](float level, float phase) { return SpectralPartial{1.0f, level, phase}; };
  // Each column is one partial followed across two frames. Its step is the second phase minus the
  // first, wrapped into [-0.5, 0.5).
  const std::vector<std::vector<SpectralPartial>> frames{
      {p(1.0f, 0.9f), p(2.0f, 0.25f), p(0.5f, -0.25f), p(0.0f, 0.4f)},
      {p(1.0f, 0.1f), p(2.0f, 0.75f), p(0.5f, 1.25f), p(0.0f, 0.5f)},
  };
  const auto prepared = PreparedSpectrum::build(frames, 2, 4);
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(prepared.capacity(), 2u);
  EXPECT_EQ(prepared[0].capacity(), 4u);
  struct Case {
    std::size_t k;
    double step;
  };
  // The expected steps widen the floats to double before subtracting, so they can be compared
  // exactly. In the second case 0.75 - 0.25 = 0.5 sits on the open end and becomes -0.5.
  const Case cases[] = {
      {0, static_cast<double>(0.1f) - static_cast<double>(0.9f) + 1.0},  // 0.2, not -0.8
      {1, -0.5},                                                         // not 0.5
      {2, 0.5 - 1.0},  // -0.25 -> 0.25: 0.5 wraps to -0.5
      {3, static_cast<double>(0.5f) - static_cast<double>(0.4f)},
  };
  for (const Case& c : cases) EXPECT_EQ(prepared[0][c.k].phase_step, c.step) << c.k;
  EXPECT_NEAR(prepared[0][0].phase_step, 0.2, 1e-7);
  // The last frame steps to itself.
  for (const PreparedPartial& partial : prepared[1]) EXPECT_EQ(partial.phase_step, 0.0);
  // A negative phase keeps its sign: the phasor of -0.25 cycles is (0, -level).
  EXPECT_EQ(prepared[0][2].phase_fraction, -0.25);
  // The cosine of -pi/2 in double is about 6e-17 rather than 0, so this part needs a tolerance
  // while the sine part is exact.
  EXPECT_NEAR(prepared[0][2].phasor_re, 0.0, 1e-16);
  EXPECT_EQ(prepared[0][2].phasor_im, -0.5);
  // Level 0: no phasor, the fraction and step kept.
  EXPECT_EQ(prepared[0][3].phasor_re, 0.0);
  EXPECT_EQ(prepared[0][3].phase_fraction, static_cast<double>(0.4f));
  EXPECT_EQ(prepared[0][1].level, 2.0f);
  EXPECT_EQ(prepared[0][1].phase, 0.25f);
  // A single frame steps nowhere.
  const auto single = PreparedSpectrum::build(frames, 1, 4);
  for (const PreparedPartial& partial : single[0]) EXPECT_EQ(partial.phase_step, 0.0);
}

TEST(StandardPreparers, WavetableAndSpectralBanksArePrepared) {
  const AssetPreparers preparers = AssetPreparers::standard();
  WavetableBank bank;
  bank.id = 7;
  // At 256 points harmonic 200 aliases to 256 - 200 = 56, so only the structure of the levels is
  // checked here, not the waveform.
  bank.frames = {frame(256), frame(256)};
  const auto wavetable = preparers.wavetable(bank, std::nullopt);
  ASSERT_TRUE(wavetable);
  ASSERT_EQ((*wavetable)->levels.size(), 7u);  // 127, 63, ..., 1
  EXPECT_EQ((*wavetable)->levels[0].cutoff, 127u);
  EXPECT_EQ((*wavetable)->levels[6].cutoff, 1u);
  EXPECT_EQ((*wavetable)->levels[6].tables.size(), 2u);
  SpectralBank spectral;
  spectral.id = 3;
  spectral.frames = {{SpectralPartial{1.0f, 1.0f, 0.25f}}};
  const auto prepared = preparers.spectral(spectral, std::nullopt);
  ASSERT_TRUE(prepared);
  EXPECT_EQ((*prepared)->frames[0][0].phase_fraction, 0.25);
}

}  // namespace
}  // namespace synth
