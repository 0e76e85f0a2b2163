/*
 * Tests the noise shaping from its settings up to the source that uses it. SpectrumGeometry is
 * sanitized against a sample rate, TiltShelfBank turns it into a cascade of first-order shelves,
 * and NoiseRetuner computes coefficients from a cache that a prepare pass must fill first.
 * NoiseSource renders in place through the shelves, or through the retuner when one is attached.
 * Frequency responses are measured by transforming an impulse response with FFTW, so they test the
 * samples the bank really produces.
 */
#include "synth/noise.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "synth/physical_noise.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SpectrumGeometry, SanitizesAgainstTheRate) {
  // Fields run slope in dB per octave, low edge, high edge, reference frequency. The high edge is
  // held to the smaller of 20 kHz and 0.45 of the rate: at 48 kHz the limit is 20000, at 8 kHz it
  // is 3600. A NaN field falls back to its default before these limits apply.
  struct Case {
    const char* name;
    SpectrumGeometry in;
    double rate;
    SpectrumGeometry out;
  };
  const Case cases[] = {
      {"defaults", {}, 48000.0, {-3.0103f, 20.0f, 20000.0f, 1000.0f}},
      {"high edge limited",
       {-3.0f, 20.0f, 30000.0f, 1000.0f},
       48000.0,
       {-3.0f, 20.0f, 20000.0f, 1000.0f}},
      {"NaN reference", {-3.0f, 20.0f, 20000.0f, kNaN}, 48000.0, {-3.0f, 20.0f, 20000.0f, 1000.0f}},
      {"edges ordered",
       {1.0f, 5000.0f, 100.0f, 1000.0f},
       48000.0,
       {1.0f, 100.0f, 5000.0f, 1000.0f}},
      {"NaN everything at 8 kHz",
       {kNaN, kNaN, kNaN, kNaN},
       8000.0,
       {-3.0103f, 20.0f, 3600.0f, 1000.0f}},
      {"slope clamped, edges raised to 1",
       {9.0f, 0.0f, -5.0f, 0.5f},
       48000.0,
       {6.0f, 1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.in.sanitized(c.rate), c.out);
  }
}

TEST(TiltShelfBank, ZeroSlopePassesEverySampleUnchanged) {
  TiltShelfBank bank(48000.0f, 32, {0.0f, 20.0f, 20000.0f, 1000.0f});
  for (const ShelfSection& s : bank.sections()) {
    // A section's gain at DC is (b0 + b1) / (1 + a1), so equal sums mean a gain of exactly one.
    EXPECT_DOUBLE_EQ(s.b0 + s.b1, 1.0 + s.a1);  // unity at DC
  }
  const float inputs[] = {1.0f, -0.5f, 0.25f, 0.0f, 0.75f};
  for (float x : inputs) EXPECT_NEAR(bank.process(x), x, 1e-6f);
}

TEST(TiltShelfBank, SectionCountAndRateAreGuarded) {
  // The section count is clamped to 1..32 and the rate to 8000..1536000 Hz; a NaN rate becomes
  // 48000 instead of either limit.
  EXPECT_EQ(TiltShelfBank(48000.0f, 0, {}).section_count(), 1u);
  EXPECT_EQ(TiltShelfBank(48000.0f, 40, {}).section_count(), 32u);
  EXPECT_EQ(TiltShelfBank(kNaN, 8, {}).sample_rate(), 48000.0);
  EXPECT_EQ(TiltShelfBank(100.0f, 8, {}).sample_rate(), 8000.0);
  EXPECT_EQ(TiltShelfBank(5e6f, 8, {}).sample_rate(), 1536000.0);
}

TEST(TiltShelfBank, NonFiniteSamplesAndStatesGiveZero) {
  TiltShelfBank bank(48000.0f, 32, {});
  // A NaN input gives silence for its own sample.
  EXPECT_EQ(bank.process(kNaN), 0.0f);
  bank.process(1.0f);
  // A broken cascade clears its states and outputs 0 for that sample.
  TiltShelfBank broken = bank;
  // sections() gives read-only access, so the cast is needed to plant an infinite state; the bank
  // itself is not const, which makes the write legal.
  ShelfSection* first = const_cast<ShelfSection*>(broken.sections().data());
  first->state = std::numeric_limits<double>::infinity();
  EXPECT_EQ(broken.process(0.5f), 0.0f);
  for (const ShelfSection& s : broken.sections()) EXPECT_EQ(s.state, 0.0);
  // Inputs beyond a million are clamped first.
  TiltShelfBank flat(48000.0f, 4, {0.0f, 20.0f, 20000.0f, 1000.0f});
  // At zero slope the cascade passes its input through, so the output shows the clamped value: 3e9
  // comes out as 1e6.
  EXPECT_NEAR(flat.process(3e9f), 1e6f, 1.0f);
}

TEST(TiltShelfBank, UpdateReusesCornersUnlessAnEdgeChanged) {
  TiltShelfBank bank(48000.0f, 16, {});
  bank.process(1.0f);
  const double state = bank.sections()[3].state;
  const double b0 = bank.sections()[3].b0;
  bank.update({});  // unchanged: no work
  // Construction already counts as the first derivation, so an update that keeps the edges leaves
  // the count at 1.
  EXPECT_EQ(bank.corner_derivations(), 1u);
  EXPECT_EQ(bank.sections()[3].b0, b0);
  bank.update({-6.0f, 20.0f, 20000.0f, 1000.0f});  // slope only
  EXPECT_EQ(bank.corner_derivations(), 1u);
  EXPECT_NE(bank.sections()[3].b0, b0);
  // The filter memory survives both kinds of update, so a control can move while sound is running
  // without restarting the cascade.
  EXPECT_EQ(bank.sections()[3].state, state);
  bank.update({-6.0f, 40.0f, 20000.0f, 1000.0f});  // an edge
  EXPECT_EQ(bank.corner_derivations(), 2u);
  EXPECT_EQ(bank.sections()[3].state, state);
}

// The magnitude response in dB from the impulse response's transform (FFTW).
std::vector<double> response_db(TiltShelfBank bank, int n) {
  // The bank is taken by value, so feeding it the impulse leaves the caller's object as it was.
  std::vector<double> impulse(n);
  for (int i = 0; i < n; ++i) impulse[i] = bank.process(i == 0 ? 1.0f : 0.0f);
  // A real transform of n samples has n / 2 + 1 distinct bins, and bin k lies at k * rate / n
  // hertz.
  std::vector<std::complex<double>> spectrum(n / 2 + 1);
  // FFTW_ESTIMATE matters here: the impulse is already filled in, and a measuring planner would
  // overwrite the arrays. The cast is valid because std::complex<double> has the layout of
  // fftw_complex.
  fftw_plan plan = fftw_plan_dft_r2c_1d(
      n, impulse.data(), reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> db(spectrum.size());
  for (std::size_t k = 0; k < spectrum.size(); ++k)
    db[k] = 20.0 * std::log10(std::abs(spectrum[k]));
  return db;
}

TEST(TiltShelfBank, DefaultPinkFallsThreeDecibelsAnOctaveWithUnityAtTheReference) {
  // About 44 seconds of response put the bins 0.023 Hz apart, fine enough to read the level at 20
  // Hz.
  constexpr int kN = 1 << 21;
  constexpr double kRate = 48000.0;
  const std::vector<double> db = response_db(TiltShelfBank(48000.0f, 32, {}), kN);
  const auto at = [&](double hz) {
    // The frequency rarely falls on a bin, so the level is interpolated between two neighbours: 20
    // Hz is bin 873.8, giving 0.2 of bin 873 and 0.8 of bin 874.
    const double bin = hz * kN / kRate;
    const std::size_t k = static_cast<std::size_t>(bin);
    const double f = bin - static_cast<double>(k);
    return db[k] * (1.0 - f) + db[k + 1] * f;
  };
  EXPECT_NEAR(at(1000.0), 0.0, 0.01);
  // Over the whole band from 20 Hz to 4 kHz, in hertz.
  EXPECT_NEAR((at(4000.0) - at(20.0)) / std::log2(200.0), -3.0103, 0.03);
  // Octave by octave the slope holds on the bilinear transform's frequency axis, where
  // the corners are placed: Omega = 2 fs tan(pi f / fs).
  const auto warped_octave = [&](double f) {
    // Doubling the tangent, not the frequency, makes one octave on that axis. From 2000 Hz the
    // upper end is about 3934 Hz; at low frequencies the two kinds of octave nearly agree.
    const double w = std::tan(3.141592653589793 * f / kRate);
    return std::atan(2.0 * w) * kRate / 3.141592653589793;
  };
  // Start points advance by half an octave, so neighbouring spans overlap; the small factor
  // absorbs rounding at the upper limit.
  for (double f = 20.0; warped_octave(f) <= 4000.0 * 1.0001; f *= std::sqrt(2.0)) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(at(warped_octave(f)) - at(f), -3.0103, 0.03);
  }
}

TEST(TiltShelfBank, SlopeFollowsTheControlAcrossTheBand) {
  constexpr int kN = 1 << 20;
  for (float slope : {-6.0f, 3.0f}) {
    SCOPED_TRACE(slope);
    const std::vector<double> db =
        response_db(TiltShelfBank(48000.0f, 32, {slope, 20.0f, 20000.0f, 1000.0f}), kN);
    const auto at = [&](double hz) { return db[static_cast<std::size_t>(hz * kN / 48000.0)]; };
    EXPECT_NEAR(at(1000.0), 0.0, 0.02);
    // From 100 to 1600 Hz is four octaves, so a slope of -6 must give -24 dB and a slope of 3 must
    // give 12 dB.
    EXPECT_NEAR(at(1600.0) - at(100.0), slope * 4.0, 0.15);
  }
}

TEST(NoiseRetuner, UnitScaleKeepsTheDenominator) {
  const NoiseBank bank = NoiseBank::build(12, 30.0, 12000.0, 48000.0, 0.3, false, false);
  for (std::uint32_t d = 0; d < bank.count; ++d) {
    SCOPED_TRACE(d);
    const NoiseCoefficients& k = bank.coefficients[d];
    // At scale 1 the numerator in values 4 to 6 equals the denominator 1, k[0], k[1], so the
    // section passes its input unchanged.
    EXPECT_EQ(k[4], 1.0);
    EXPECT_EQ(k[5], k[0]);
    EXPECT_EQ(k[6], k[1]);
  }
}

TEST(NoiseRetuner, RetuneFromTheCacheReproducesPrepare) {
  NoiseBank bank = NoiseBank::build(20, 25.0, 16000.0, 44100.0, 0.45, false, false);
  for (double b : {0.5, 1.7, 1.0}) {
    SCOPED_TRACE(b);
    std::array<NoiseRetunerCache, 32> cache{};
    std::array<NoiseCoefficients, 32> prepared{};
    // The prepare pass fills the cache as well as the coefficients, so it has to come before the
    // two retunes that pass false.
    NoiseRetuner::retune({bank.freqs, bank.a, b, bank.x, bank.count, true}, cache, prepared, 0);
    std::array<NoiseCoefficients, 32> retuned{};
    // Values 2 and 3 are filter memories. Marking them with 7 and -7 shows whether a retune writes
    // over them.
    for (auto& k : retuned) k[2] = 7.0, k[3] = -7.0;  // the owner's memories
    NoiseRetuner::retune({bank.freqs, bank.a, b, bank.x, bank.count, false}, cache, retuned, 0);
    for (std::uint32_t d = 0; d < bank.count; ++d) {
      for (int i : {0, 1, 4, 5, 6}) EXPECT_EQ(retuned[d][i], prepared[d][i]) << d << " k" << i;
      EXPECT_EQ(retuned[d][2], 7.0);
      EXPECT_EQ(retuned[d][3], -7.0);
    }
    // A later first section leaves the earlier ones alone.
    std::array<NoiseCoefficients, 32> tail{};
    // Starting at section 5 must leave tail[4] at its initial zero and still give section 5 its
    // full result, since the cache is indexed by section and not by distance from the start.
    NoiseRetuner::retune({bank.freqs, bank.a, b, bank.x, bank.count, false}, cache, tail, 5);
    EXPECT_EQ(tail[4][0], 0.0);
    EXPECT_EQ(tail[5][0], prepared[5][0]);
  }
}

TEST(NoiseRetuner, ScalingMovesOnlyTheNumerator) {
  NoiseBank bank = NoiseBank::build(8, 50.0, 5000.0, 48000.0, 0.2, false, false);
  const NoiseCoefficients before = bank.coefficients[3];
  // No prepare pass is needed here because the cache that build() left in the bank is used.
  NoiseRetuner::retune({bank.freqs, bank.a, 1.3, bank.x, bank.count, false}, bank.cache,
                       bank.coefficients, 0);
  EXPECT_EQ(bank.coefficients[3][0], before[0]);
  EXPECT_EQ(bank.coefficients[3][1], before[1]);
  EXPECT_NE(bank.coefficients[3][4], before[4]);
}

TEST(NoiseRetunerDeath, MoreThan32SectionsIsABrokenInvariant) {
  std::array<double, 40> freqs{};
  freqs.fill(100.0);
  // All the arrays hold 40 entries, so the abort has to come from the limit of 32 sections and not
  // from a short buffer.
  std::array<NoiseRetunerCache, 40> cache{};
  std::array<NoiseCoefficients, 40> k{};
  EXPECT_DEATH(NoiseRetuner::retune({freqs, 48000.0, 1.0, 0.0, 40, true}, cache, k, 0),
               "section index");
}

TEST(NoiseBank, ChoosesTheRetunerFormOnce) {
  struct Case {
    // A wide form needs at least one full block: four sections for AVX, eight for AVX-512. Seven
    // sections therefore use AVX even when both flags are set, and AVX-512 is chosen at eight
    // whether or not the AVX flag is set.
    std::uint32_t sections;
    bool avx, avx512;
    NoiseRetunerForm form;
  };
  const Case cases[] = {
      {3, true, true, NoiseRetunerForm::Baseline},    {4, true, true, NoiseRetunerForm::Avx},
      {7, true, true, NoiseRetunerForm::Avx},         {8, true, true, NoiseRetunerForm::Avx512},
      {8, false, true, NoiseRetunerForm::Avx512},     {8, true, false, NoiseRetunerForm::Avx},
      {32, false, false, NoiseRetunerForm::Baseline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    EXPECT_EQ(NoiseBank::build(c.sections, 20.0, 20000.0, 48000.0, 0.0, c.avx, c.avx512).form,
              c.form);
  }
  const NoiseBank bank = NoiseBank::build(5, 100.0, 1600.0, 48000.0, 0.0, false, false);
  // Centres are spaced geometrically with both ends included: five from 100 to 1600 Hz have a
  // ratio of 2, so index 2 is 400.
  EXPECT_DOUBLE_EQ(bank.freqs[0], 100.0);
  EXPECT_DOUBLE_EQ(bank.freqs[2], 400.0);
  EXPECT_DOUBLE_EQ(bank.freqs[4], 1600.0);
}

TEST(NoiseSource, DispatchesToTheRetunerWhenOneIsAttached) {
  // The caller's white noise, shaped in place: by the shelves alone, or by the
  // retuner (the spectrum law) when one is attached, whose state the render advances.
  std::vector<float> white(64);
  WhiteNoise generator;
  for (float& x : white) x = generator.next();

  // Rendering overwrites its buffer, so each path gets its own copy of the same white samples.
  std::vector<float> shelf = white, direct(64);
  NoiseSource plain;
  NoiseSource::render(plain, {shelf});
  TiltShelfBank bank(48000.0f, 32, SpectrumGeometry{});
  for (std::size_t i = 0; i < white.size(); ++i) direct[i] = bank.process(white[i]);
  EXPECT_EQ(shelf, direct);

  const SpectrumGeometry tilted{-4.5f, 50.0f, 8000.0f, 700.0f};
  NoiseSource with;
  with.retuner.emplace(48000.0f, 8, tilted);
  PhysicalNoiseSpectrum alone(48000.0f, 8, tilted);
  std::vector<float> retuned = white, expected = white;
  NoiseSource::render(with, {retuned});
  retuned_noise_render(alone, {expected});
  EXPECT_EQ(retuned, expected);
  // Value 2 is a section memory. Its match with the standalone object shows that render advanced
  // the attached retuner itself and not a copy.
  EXPECT_EQ(with.retuner->sections()[0][2], alone.sections()[0][2]);
  EXPECT_NE(retuned, shelf);
  // The shelves of a source with a retuner stay untouched.
  EXPECT_EQ(with.shelves.sections()[0].state, 0.0);
}

}  // namespace
}  // namespace synth
