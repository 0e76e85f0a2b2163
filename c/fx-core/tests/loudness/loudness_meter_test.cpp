/*
 * Checks the loudness meter, its K-weighting filters and the true-peak meter against known levels
 * and a reference computed in the test. Samples pass through the meter's own left and right
 * filters, then push, and end_hop closes each tenth of a second; the readings are built from those
 * closed hops. Filter and gate state carries over between feed calls on one meter, so a test can
 * extend a signal in pieces until reset. The true-peak tests need no hops, since each push returns
 * a reading.
 */
#include "fx/loudness/loudness_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx/loudness/k_weighting.h"
#include "fx/loudness/true_peak_meter.h"
#include "testing/signals.h"

namespace fx::loudness {
namespace {

// Feeds a stereo signal through the meter's own filters, closing hops as they fill.
void feed(LoudnessMeter& meter, const std::vector<float>& left, const std::vector<float>& right) {
  // The left length drives the loop, so right must be at least as long. Frames beyond the last
  // full hop stay pending and reach no reading.
  for (std::size_t n = 0; n < left.size(); ++n) {
    meter.push(meter.weighting().left.process(left[n]), meter.weighting().right.process(right[n]));
    if (meter.pending_frames() == meter.hop()) meter.end_hop();
  }
}

TEST(KWeighting, MatchesThePublishedCoefficientsAt48k) {
  const KWeightingCoefficients c = k_weighting_coefficients(48000);
  struct Case {
    double value, expected;
  } cases[] = {
      {c.shelf.b0, 1.53512485958697},
      {c.shelf.b1, -2.69169618940638},
      {c.shelf.b2, 1.19839281085285},
      {c.shelf.a1, -1.69065929318241},
      {c.shelf.a2, 0.73248077421585},
      {c.high_pass.a1, -1.99004745483398},
      {c.high_pass.a2, 0.99007225036621},
      {c.high_pass.b0, 1.0},
      {c.high_pass.b1, -2.0},
      {c.high_pass.b2, 1.0},
  };
  for (const Case& k : cases) EXPECT_NEAR(k.value, k.expected, 1e-9);
}

TEST(KWeighting, RatesOutsideTheRangeAreClamped) {
  // Low and high rates go to the nearest limit and NaN falls back to 48000. Equality can be exact
  // because both sides compute from the same effective rate.
  struct Case {
    double rate, used;
  } cases[] = {{1000, 8000}, {1e7, 768000}, {NAN, 48000}};
  for (const Case& k : cases)
    EXPECT_EQ(k_weighting_coefficients(k.rate).shelf.b0, k_weighting_coefficients(k.used).shelf.b0)
        << k.rate;
}

// The hop follows the clamped rate: 4000 is treated as 8000 and gives 800 frames, and NaN is
// treated as 48000 and gives 4800.
TEST(LoudnessMeter, HopIsATenthOfASecond) {
  struct Case {
    double rate;
    std::uint32_t hop;
  } cases[] = {{48000, 4800}, {44100, 4410}, {8000, 800}, {96000, 9600}, {4000, 800}, {NAN, 4800}};
  for (const Case& k : cases) EXPECT_EQ(LoudnessMeter(k.rate).hop(), k.hop) << k.rate;
}

// Each channel has mean square 0.1² / 2 = 0.005, and the two add up to 0.01, which is -20 dB. Near
// 1 kHz the K-weighting gain cancels the -0.691 offset, so the reading equals the sine's peak
// level in dBFS.
TEST(LoudnessMeter, SineAtMinus20dBFSReadsMinus20LufsAfterFourHops) {
  LoudnessMeter meter(48000);
  const std::vector<float> x = testing_support::sine(997, 48000, 3 * 4800, 0.1);
  feed(meter, x, x);
  EXPECT_EQ(meter.momentary(), -INFINITY) << "three hops are not a block";
  const std::vector<float> more = testing_support::sine(997, 48000, 4800, 0.1, 0.0);
  feed(meter, more, more);
  EXPECT_NEAR(meter.momentary(), -20.0, 0.05);
  EXPECT_NEAR(meter.integrated(), -20.0, 0.05);
}

TEST(LoudnessMeter, SilenceLeavesEveryReadingAtMinusInfinity) {
  LoudnessMeter meter(48000);
  // Forty hops exceed the 30 of the short-term window, so minus infinity here comes from zero
  // energy and not from too little data.
  const std::vector<float> zero(40 * 4800, 0.0f);
  feed(meter, zero, zero);
  EXPECT_EQ(meter.momentary(), -INFINITY);
  EXPECT_EQ(meter.short_term(), -INFINITY);
  EXPECT_EQ(meter.integrated(), -INFINITY);
}

// Integrated loudness against a direct evaluation of the two gates over the
// same 400 ms blocks: a loud passage, a passage 25 dB down that the relative
// gate drops, one 8 dB down that it keeps, and near-silence under the absolute gate.
TEST(LoudnessMeter, IntegratedLoudnessGatesLikeADirectEvaluation) {
  constexpr double kRate = 48000;
  std::vector<float> x;
  for (auto [seconds, amplitude] :
       {std::pair{4, 0.2}, {3, 0.2 * 0.0562}, {5, 0.2 * 0.398}, {2, 1e-5}, {2, 0.2}}) {
    const auto part = testing_support::sine(440, kRate, std::size_t(seconds * kRate), amplitude);
    x.insert(x.end(), part.begin(), part.end());
  }
  // Noise is added on the right only, so the channels differ and a mix-up between them would show.
  const std::vector<float> y = testing_support::pink_noise(x.size(), 7, 0.01);
  std::vector<float> right(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) right[n] = x[n] + y[n];

  LoudnessMeter meter(kRate);
  feed(meter, x, right);

  // Reference: hop energies, 4-hop blocks, then both gates in double.
  KWeightingPair k(kRate);
  // The 16 seconds make 160 whole hops of 4800 frames, so no partial hop is left over. Energies of
  // both channels are summed, not averaged.
  std::vector<double> hops;
  double sum = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double l = k.left.process(x[n]), r = k.right.process(right[n]);
    sum += l * l + r * r;
    if ((n + 1) % 4800 == 0) {
      hops.push_back(sum);
      sum = 0.0;
    }
  }
  std::vector<double> blocks;
  // Blocks overlap by three hops: the first uses hops 0 to 3, the next 1 to 4, so 160 hops give
  // 157 blocks.
  for (std::size_t h = 3; h < hops.size(); ++h)
    blocks.push_back((hops[h] + hops[h - 1] + hops[h - 2] + hops[h - 3]) / (4 * 4800.0));
  auto lufs = [](double e) { return 10.0 * std::log10(e) - 0.691; };
  double total = 0.0;
  int count = 0;
  // Averaging is done on energies; averaging the LUFS values instead would give a different gate.
  for (double e : blocks)
    if (lufs(e) > -70.0) total += e, ++count;
  const double gate = lufs(total / count) - 10.0;
  double kept = 0.0;
  int kept_count = 0;
  // The second pass starts again from all blocks, because the relative gate is known only once the
  // first mean is complete.
  for (double e : blocks)
    if (lufs(e) > -70.0 && lufs(e) >= gate) kept += e, ++kept_count;
  ASSERT_LT(kept_count, count) << "the relative gate must drop something";
  EXPECT_NEAR(meter.integrated(), lufs(kept / kept_count), 0.005);
  // Short-term: the last 30 hops.
  double last = 0.0;
  // Short-term loudness has no gate, so its three seconds take in the last second of near-silence
  // as well as the final two loud ones.
  for (std::size_t h = hops.size() - 30; h < hops.size(); ++h) last += hops[h];
  EXPECT_NEAR(meter.short_term(), lufs(last / (30 * 4800.0)), 0.001);
}

TEST(LoudnessMeter, ResetReturnsToMinusInfinity) {
  LoudnessMeter meter(48000);
  const std::vector<float> x = testing_support::sine(997, 48000, 40 * 4800, 0.1);
  feed(meter, x, x);
  ASSERT_GT(meter.short_term(), -21.0f);
  meter.reset();
  EXPECT_EQ(meter.momentary(), -INFINITY);
  EXPECT_EQ(meter.short_term(), -INFINITY);
  EXPECT_EQ(meter.integrated(), -INFINITY);
  EXPECT_EQ(meter.pending_frames(), 0u);
  // No memory of the earlier programme in the filters or the gate.
  const std::vector<float> quiet = testing_support::sine(997, 48000, 4 * 4800, 0.01);
  // A block left over from the -20 programme would put the relative gate near -30, dropping these
  // -40 blocks and leaving the result near -20.
  feed(meter, quiet, quiet);
  EXPECT_NEAR(meter.integrated(), -40.0, 0.05);
}

// Every phase of the interpolator sums to one, so a full ring of equal samples reproduces the
// constant; the reading is a magnitude, hence 0.25 for -0.25.
TEST(TruePeakMeter, ConstantReadsItselfOnceTheRingIsFull) {
  for (float c : {0.5f, -0.25f, 1.0f}) {
    TruePeakMeter meter;
    float reading = 0.0f;
    for (unsigned n = 0; n < TruePeakMeter::kTaps; ++n) reading = meter.push(c);
    EXPECT_NEAR(reading, std::abs(c), 1e-6f) << c;
  }
}

// At four samples per cycle with a 45 degree offset every sample is ±0.7071, or -3.01 dB, while
// the curve between them reaches 1.0. Only interpolation can find that peak.
TEST(TruePeakMeter, QuarterRateSineBetweenItsPeaksReadsZeroDbTp) {
  TruePeakMeter meter;
  float peak = 0.0f, sample_peak = 0.0f;
  for (unsigned n = 0; n < 400; ++n) {
    const float x = float(std::sin(M_PI / 2 * n + M_PI / 4));
    sample_peak = std::max(sample_peak, std::abs(x));
    const float reading = meter.push(x);
    if (n >= TruePeakMeter::kTaps) peak = std::max(peak, reading);  // past the onset's ringing
  }
  EXPECT_NEAR(20 * std::log10(sample_peak), -3.01, 0.01);
  EXPECT_NEAR(20 * std::log10(peak), 0.0, 0.1);
}

// Phase zero has a single unit tap at index 12, so it returns an input sample unchanged. Unit sums
// keep the level of a constant the same in each phase.
TEST(TruePeakMeter, PhaseZeroIsTheCentreSampleAndEveryPhaseSumsToOne) {
  const auto& table = true_peak_coefficients();
  for (unsigned j = 0; j < TruePeakMeter::kTaps; ++j)
    EXPECT_NEAR(table[0][j], j == 12 ? 1.0f : 0.0f, 1e-12f);
  for (const auto& phase : table) {
    double sum = 0.0;
    for (float c : phase) sum += c;
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
}

}  // namespace
}  // namespace fx::loudness
