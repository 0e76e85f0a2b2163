/*
 * Exercises the noise-shaping filter cascade: clamped construction, section layout, kernel choice,
 * measured response, partial redesign, recovery from bad samples and allocation-free use. Response
 * checks evaluate the section coefficients directly, so they need no audio run. The retuning,
 * recovery and dispatch checks drive one instance through a change and compare it for exact
 * equality with another that was built plainly. This works because coefficients and running states
 * share one section array, and a retune may rewrite the former but must leave the latter alone.
 */
#include "synth/physical_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "testing/allocation_counter.h"

namespace synth {

// Reaches the recovery path, which a stable cascade never takes on its own.
struct PhysicalNoiseSpectrumProbe {
  // Index 2 is a running state, not a coefficient, so the design stays intact while the next
  // sample meets an infinity. The struct sits outside the anonymous namespace so that its name
  // stays synth::PhysicalNoiseSpectrumProbe, which a friend declaration can match.
  static void poison(PhysicalNoiseSpectrum& s) { s.sections_[0][2] = INFINITY; }
};

namespace {

NoiseSpectrumParameters parameters(float slope, float start, float end, float reference) {
  NoiseSpectrumParameters p;
  p.slope = slope;
  p.low_edge = start;
  p.high_edge = end;
  p.reference = reference;
  return p;
}

// The cascade's magnitude at f Hz, from its coefficients.
double magnitude_db(const PhysicalNoiseSpectrum& s, double f) {
  // This is z^-1 on the unit circle. At a quarter of the sample rate the angle is -pi/2, so z1 is
  // -i.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / s.sample_rate());
  std::complex<double> h = 1.0;
  for (const NoiseSection& k : s.sections()) {
    // Sections run in series, so their responses multiply. Entries 4 to 6 are the numerator; 0 and
    // 1 are the denominator after an implied leading 1. Entries 2 and 3 hold states and play no
    // part in the response.
    h *= (k[4] + k[5] * z1 + k[6] * z1 * z1) / (1.0 + k[0] * z1 + k[1] * z1 * z1);
  }
  return 20.0 * std::log10(std::abs(h));
}

TEST(PhysicalNoiseSpectrum, RateAndCountAreClamped) {
  struct Case {
    float rate;
    std::uint8_t count;
    double expected_rate;
    std::uint64_t expected_count;
  };
  // Non-finite rates become 48000, whatever their sign, while finite ones are held to 8000 through
  // 1536000. A count of 0 becomes 1 and 40 becomes 32.
  const Case cases[] = {
      {NAN, 8, 48000.0, 8},       {4000.0f, 8, 8000.0, 8},     {2000000.0f, 8, 1536000.0, 8},
      {-INFINITY, 0, 48000.0, 1}, {44100.0f, 40, 44100.0, 32}, {96000.0f, 32, 96000.0, 32},
  };
  for (const Case& c : cases) {
    const PhysicalNoiseSpectrum s(c.rate, c.count, NoiseSpectrumParameters{});
    EXPECT_EQ(s.sample_rate(), c.expected_rate);
    EXPECT_EQ(s.section_count(), c.expected_count);
    EXPECT_EQ(s.sections().size(), c.expected_count);
  }
}

TEST(PhysicalNoiseSpectrum, CentersSpanFiveOctavesBeyondTheBand) {
  const PhysicalNoiseSpectrum s(48000.0f, 10, parameters(-3.0103f, 20.0f, 20000.0f, 1000.0f));
  // Five octaves are a factor of 32: 20 / 32 = 0.625 Hz and 20000 x 32 = 640000 Hz. Their ratio is
  // 1024000, split into ten equal logarithmic steps.
  const double step = std::log(1024000.0) / 10.0;
  EXPECT_EQ(s.log_step(), step);
  // Centers lie in the middle of their steps, so the first is half a step above the lower end and
  // the last half a step below the upper end.
  EXPECT_EQ(s.centers()[0], 0.625 * std::exp(step / 2.0));
  EXPECT_NEAR(s.centers()[9], 640000.0 / std::exp(step / 2.0), 1e-6);
  for (std::size_t i = 10; i < 32; ++i) EXPECT_EQ(s.centers()[i], 0.0);
}

TEST(PhysicalNoiseSpectrum, ChoosesItsKernelOnceFromTheProcessor) {
  struct Case {
    std::uint8_t count;
    bool avx, avx512;
    NoiseRetunerForm form;
  };
  // The section count and the processor flags decide together. Three sections are too few for Avx,
  // four suffice for it and eight for Avx512. With seven sections the avx512 flag alone brings
  // nothing.
  const Case cases[] = {
      {3, true, true, NoiseRetunerForm::Baseline},    {4, true, true, NoiseRetunerForm::Avx},
      {8, true, true, NoiseRetunerForm::Avx512},      {8, true, false, NoiseRetunerForm::Avx},
      {32, false, false, NoiseRetunerForm::Baseline}, {7, false, true, NoiseRetunerForm::Baseline},
  };
  for (const Case& c : cases) {
    const PhysicalNoiseSpectrum s(48000.0f, c.count, NoiseSpectrumParameters{}, c.avx, c.avx512);
    EXPECT_EQ(s.kernel(), c.form) << int(c.count);
  }
}

// The designed cascade: unity at the reference, the asked slope inside the band.
TEST(PhysicalNoiseSpectrum, ShapesTheSlopeAroundTheReference) {
  struct Case {
    float slope, reference;
  };
  const Case cases[] = {{-3.0103f, 1000.0f}, {-6.0f, 500.0f}, {6.0f, 2000.0f}, {1.5f, 1000.0f}};
  for (const Case& c : cases) {
    const PhysicalNoiseSpectrum s(48000.0f, 32, parameters(c.slope, 20.0f, 20000.0f, c.reference));
    EXPECT_NEAR(magnitude_db(s, c.reference), 0.0, 0.05) << c.slope;
    // From 200 Hz to 3200 Hz is a factor of 16, hence four octaves.
    const double per_octave = (magnitude_db(s, 3200.0) - magnitude_db(s, 200.0)) / 4.0;
    EXPECT_NEAR(per_octave, c.slope, 0.1) << c.slope;
  }
  // With zero slope each numerator equals its denominator exactly, so each section passes the
  // signal unchanged.
  const PhysicalNoiseSpectrum flat(48000.0f, 16, parameters(0.0f, 20.0f, 20000.0f, 1000.0f));
  for (const NoiseSection& k : flat.sections()) {
    EXPECT_EQ(k[4], 1.0);
    EXPECT_EQ(k[5], k[0]);
    EXPECT_EQ(k[6], k[1]);
  }
}

TEST(PhysicalNoiseSpectrum, RetunesOnlyWhatChanged) {
  const NoiseSpectrumParameters start = parameters(-3.0103f, 40.0f, 12000.0f, 1000.0f);
  struct Case {
    NoiseSpectrumParameters next;
    bool redesigns, retuned;
  };
  // Slope and reference change the coefficients around fixed centers. A moved band edge also moves
  // the centers, which is what the retuned flag reports.
  const Case cases[] = {
      {start, false, false},
      {parameters(-3.0103f, 12000.0f, 40.0f, 1000.0f), false, false},  // reordered: the same
      {parameters(-4.5f, 40.0f, 12000.0f, 1000.0f), true, false},
      {parameters(-3.0103f, 40.0f, 12000.0f, 700.0f), true, false},
      {parameters(-3.0103f, 30.0f, 12000.0f, 1000.0f), true, true},
      {parameters(-3.0103f, 40.0f, 15000.0f, 1000.0f), true, true},
  };
  for (const Case& c : cases) {
    PhysicalNoiseSpectrum s(48000.0f, 12, start);
    // Running samples first gives the states something to lose; on a new instance a wrongly
    // cleared state would go unnoticed.
    for (int n = 0; n < 100; ++n) s.process(n % 2 ? 0.5f : -0.5f);
    // The values are copied, because centers() is read again after the retune and must be compared
    // with what it held before.
    const std::array<double, 32> centers = [&] {
      std::array<double, 32> a{};
      std::copy(s.centers().begin(), s.centers().end(), a.begin());
      return a;
    }();
    const double states = s.sections()[3][2];
    s.retune(c.next);
    // Construction counts as the first design, so an ignored retune leaves the count at 1.
    EXPECT_EQ(s.designs(), c.redesigns ? 2u : 1u);
    EXPECT_EQ(s.sections()[3][2], states);  // the states stay
    if (!c.redesigns) continue;
    EXPECT_EQ(s.last_retuned(), c.retuned);
    EXPECT_EQ(std::equal(centers.begin(), centers.end(), s.centers().begin()), !c.retuned);
    // The update from the design memory gives the bits of a fresh design.
    const PhysicalNoiseSpectrum fresh(48000.0f, 12, c.next);
    for (std::size_t i = 0; i < 12; ++i) {
      // Entries 2 and 3 are skipped: they carry the signal history of s, which the fresh instance
      // lacks.
      for (std::size_t k : {0, 1, 4, 5, 6}) {
        EXPECT_EQ(s.sections()[i][k], fresh.sections()[i][k]) << i << " " << k;
      }
    }
  }
}

TEST(PhysicalNoiseSpectrum, BadSamplesAreContained) {
  const NoiseSpectrumParameters p = parameters(-6.0f, 20.0f, 20000.0f, 1000.0f);
  PhysicalNoiseSpectrum a(48000.0f, 8, p);
  PhysicalNoiseSpectrum b(48000.0f, 8, p);
  for (float x : {0.3f, -0.2f, 0.9f}) EXPECT_EQ(a.process(x), b.process(x));
  // A non-finite input must act exactly like a zero sample. The ten equal samples afterwards show
  // that nothing of it stayed in the states.
  EXPECT_EQ(a.process(NAN), b.process(0.0f));
  EXPECT_EQ(a.process(INFINITY), b.process(0.0f));
  for (int n = 0; n < 10; ++n) EXPECT_EQ(a.process(0.1f), b.process(0.1f));

  // Far below the band the -6 dB/octave gain is large: a held extreme input saturates
  // at the clamp and keeps its states.
  PhysicalNoiseSpectrum loud(48000.0f, 8, p);
  float y = 0.0f;
  for (int n = 0; n < 200000; ++n) y = loud.process(1e6f);
  EXPECT_EQ(y, 1e6f);
  // One more sample tells saturation from recovery, since a recovery would return 0 here.
  EXPECT_EQ(loud.process(1e6f), 1e6f);

  // A non-finite state costs one silent sample and clears the states of each section, not just the
  // poisoned one. The coefficients survive, so the next sample matches that of a new instance.
  PhysicalNoiseSpectrumProbe::poison(a);
  EXPECT_EQ(a.process(0.1f), 0.0f);
  for (const NoiseSection& k : a.sections()) {
    EXPECT_EQ(k[2], 0.0);
    EXPECT_EQ(k[3], 0.0);
  }
  PhysicalNoiseSpectrum clean(48000.0f, 8, p);
  EXPECT_EQ(a.process(0.4f), clean.process(0.4f));
}

TEST(NoiseSpectrum, DispatchesToTheModelItHolds) {
  const NoiseSpectrumParameters p = parameters(-3.0103f, 20.0f, 20000.0f, 1000.0f);
  NoiseSpectrum physical(48000.0f, 8, p, true);
  NoiseSpectrum colored(48000.0f, 8, p, false);
  ASSERT_TRUE(physical.physical());
  ASSERT_FALSE(colored.physical());
  ASSERT_NE(colored.colored_model(), nullptr);
  const NoiseSpectrumParameters q = parameters(-1.0f, 50.0f, 9000.0f, 800.0f);
  physical.retune(q);
  colored.retune(q);
  EXPECT_EQ(physical.physical_model()->parameters(), q);
  EXPECT_EQ(colored.colored_model()->geometry(), q);
  // Nothing was processed before the retunes, so the states are still those of new models and the
  // outputs can match exactly.
  PhysicalNoiseSpectrum alone(48000.0f, 8, q);
  TiltShelfBank shelves(48000.0f, 8, q);
  for (float x : {0.5f, -0.25f, 0.125f}) {
    EXPECT_EQ(physical.process(x), alone.process(x));
    EXPECT_EQ(colored.process(x), shelves.process(x));
  }
}

TEST(PhysicalNoiseSpectrum, RetuneAndProcessAllocateNothing) {
  // The counter starts before both objects, so their construction is held to the same rule as
  // retuning and processing.
  testing_support::AllocationCounter counter;
  PhysicalNoiseSpectrum s(96000.0f, 32, NoiseSpectrumParameters{});
  NoiseSpectrum law(96000.0f, 32, NoiseSpectrumParameters{}, true);
  float sum = 0.0f;
  for (int n = 0; n < 1000; ++n) {
    // This retune shifts slope and upper edge on each pass and so moves the centers too; the one
    // below steps the reference.
    s.retune(parameters(-3.0f + 0.001f * n, 20.0f, 20000.0f - n, 1000.0f));
    law.retune(parameters(-3.0f, 20.0f, 20000.0f, 1000.0f + n));
    sum += s.process(0.01f * (n % 7)) + law.process(0.5f);
  }
  // The count is read before the assertions, so nothing they allocate can enter it.
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace synth
