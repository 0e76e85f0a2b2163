#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "fx/pitch_shifter.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using fx::PitchShifter;

namespace {

TEST(PitchShifter, WindowLengthFollowsRate) {
  struct Case {
    float rate;
    std::uint64_t window;
  };
  const Case cases[] = {{48000, 2880}, {44100, 2646}, {8000, 480}, {192000, 4096},
                        {1000, 480}, {std::numeric_limits<float>::quiet_NaN(), 2880}};
  for (const auto& c : cases) {
    PitchShifter s(c.rate);
    EXPECT_EQ(s.window_frames(), c.window) << c.rate;
    EXPECT_EQ(s.ring_size(), 4 * c.window) << c.rate;
  }
}

TEST(PitchShifter, SemitonesClampAndThreshold) {
  PitchShifter s(48000);
  s.set_semitones(0.0005f);
  EXPECT_EQ(s.semitones(), 0.0f);
  EXPECT_EQ(s.phase_step(), 0.0f);
  s.set_semitones(30.0f);
  EXPECT_EQ(s.semitones(), 24.0f);
  s.set_semitones(-30.0f);
  EXPECT_EQ(s.semitones(), -24.0f);
  s.set_semitones(12.0f);
  EXPECT_FLOAT_EQ(s.phase_step(), 1.0f / 2880.0f);
  for (int i = 0; i < 100; ++i) s.process(0.1f);
  EXPECT_GT(s.phase(), 0.0f);
  s.set_semitones(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.semitones(), 0.0f);
  // The sweep restarts once the taps have faded out (10 ms), never mid-sound.
  for (int i = 0; i < 480; ++i) s.process(0.1f);
  EXPECT_EQ(s.phase(), 0.0f);
  EXPECT_EQ(s.process(0.25f), 0.25f);
}

TEST(PitchShifter, ZeroShiftIsClippedPassThrough) {
  PitchShifter s(48000);
  const float in[] = {0.5f, -2.0f, 3.0f, -0.25f};
  const float out[] = {0.5f, -1.0f, 1.0f, -0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.process(in[i]), out[i]);
}

// Strength of `freq` in `x` by direct correlation.
double tone_level(const std::vector<float>& x, double freq, double rate) {
  std::complex<double> acc = 0;
  for (std::size_t n = 0; n < x.size(); ++n)
    acc += double{x[n]} * std::polar(1.0, -2.0 * std::numbers::pi * freq * n / rate);
  return std::abs(acc) / x.size();
}

TEST(PitchShifter, OctaveUpDoublesFrequencyWithoutAllocating) {
  PitchShifter s(48000);
  s.set_semitones(12.0f);
  const auto in = testing_support::sine(100.0, 48000.0, 48000, 0.9);
  std::vector<float> out(in.size());
  testing_support::AllocationCounter counter;
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = s.process(in[i]);
  EXPECT_EQ(counter.allocations(), 0u);
  for (float y : out) ASSERT_LE(std::fabs(y), 1.0f);
  const std::vector<float> settled(out.begin() + 2880, out.end());  // after the first 60 ms
  EXPECT_GT(tone_level(settled, 200.0, 48000.0), 4.0 * tone_level(settled, 100.0, 48000.0));
}

// Energy left after removing the best-fitting sine at `freq`, against the whole, in dB.
double residual_db(const std::vector<float>& x, double freq, double rate) {
  std::complex<double> acc = 0;
  double energy = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    acc += double{x[n]} * std::polar(1.0, -2.0 * std::numbers::pi * freq * n / rate);
    energy += double{x[n]} * x[n];
  }
  const std::complex<double> amplitude = 2.0 * acc / double(x.size());
  double residual = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double fit = std::real(amplitude * std::polar(1.0, 2.0 * std::numbers::pi * freq * n / rate));
    residual += (x[n] - fit) * (x[n] - fit);
  }
  return 10.0 * std::log10(residual / energy);
}

// Largest and smallest RMS of consecutive 10 ms windows, in dB.
std::pair<double, double> window_levels_db(const std::vector<float>& x, std::size_t window) {
  double high = -1e9, low = 1e9;
  for (std::size_t start = 0; start + window <= x.size(); start += window) {
    double sum = 0.0;
    for (std::size_t n = start; n < start + window; ++n) sum += double{x[n]} * x[n];
    const double db = 10.0 * std::log10(sum / window + 1e-30);
    high = std::max(high, db);
    low = std::min(low, db);
  }
  return {high, low};
}

// A tone shifted by the taps comes out at exactly the shifted pitch, as one steady tone:
// frequencies whose period does not divide the tap spacing used to come out up to a
// sweep rate off, split into two beating lines.
TEST(PitchShifter, ShiftedToneIsInTuneSteadyAndSingle) {
  struct Case {
    double hz;
    float semitones;
  };
  const Case cases[] = {{220.0, 12.0f}, {261.63, 12.0f}, {330.0, 7.0f}, {440.0, -5.0f},
                        {440.0, -3.0f}, {196.0, 2.0f},  {523.25, -12.0f}, {110.0, 24.0f}};
  const double rate = 48000.0;
  for (const Case& c : cases) {
    PitchShifter s(static_cast<float>(rate));
    s.set_semitones(c.semitones);
    const auto in = testing_support::sine(c.hz, rate, 4 * 48000, 0.5);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = s.process(in[i]);
    const std::vector<float> settled(out.begin() + 24000, out.end());
    const double target = c.hz * std::exp2(c.semitones / 12.0);
    const double cents = 1200.0 * std::log2(testing_support::crossing_frequency(settled, rate) / target);
    EXPECT_NEAR(cents, 0.0, 1.0) << c.hz << " Hz, " << c.semitones;
    EXPECT_LT(residual_db(settled, target, rate), -20.0) << c.hz << " Hz, " << c.semitones;
    const auto [high, low] = window_levels_db(settled, 480);
    EXPECT_LT(high - low, 0.6) << c.hz << " Hz, " << c.semitones;
    EXPECT_NEAR(high, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.3) << c.hz << " Hz, " << c.semitones;
  }
}

// A stereo pair shares its taps: a source panned by level stays where it was, in phase.
TEST(PitchShifter, PairKeepsTheChannelsInPhaseAndInProportion) {
  PitchShifter s(48000.0f, 2);
  s.set_semitones(12.0f);
  const auto in = testing_support::sine(247.0, 48000.0, 96000, 0.6);
  std::vector<float> left(in.size()), right(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    left[i] = in[i];
    right[i] = 0.5f * in[i];
    s.process_pair(left[i], right[i]);
  }
  double worst = 0.0;
  for (std::size_t i = 24000; i < in.size(); ++i)
    worst = std::max(worst, double(std::fabs(0.5f * left[i] - right[i])));
  EXPECT_LT(worst, 1e-6);
}

// Starting and ending a shift (speed leaving or reaching 1.0) fades between the plain
// signal and the taps instead of jumping half a sweep of delay in one sample.
TEST(PitchShifter, StartingAndEndingAShiftDoNotJump) {
  PitchShifter s(48000.0f);
  const auto in = testing_support::sine(220.0, 48000.0, 48000, 0.5);
  // The steepest step a 220 Hz tone at 0.5 can take (with the shift's raised pitch).
  const double steepest = 2.0 * std::numbers::pi * 260.0 * 0.5 / 48000.0;
  float previous = 0.0f;
  double worst = 0.0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (i % 512 == 0) s.set_semitones(i >= 9216 && i < 30720 ? 2.9f : 0.0f);
    const float y = s.process(in[i]);
    if (i > 0) worst = std::max(worst, double(std::fabs(y - previous)));
    previous = y;
  }
  EXPECT_LT(worst, 1.6 * steepest);
}

// A speed change while playing: the input's period changes (varispeed) at the moment
// the shift changes to compensate. The taps, half a sweep apart, read the old and the
// new period for a while; the weaker one is re-aligned meanwhile, so the level does not
// collapse where they would cancel.
TEST(PitchShifter, ASpeedChangeWhilePlayingKeepsTheLevel) {
  PitchShifter s(48000.0f);
  const double rate = 48000.0;
  std::vector<float> out;
  double phase = 0.0;
  for (std::size_t i = 0; i < 3 * 48000; ++i) {
    const double speed = i < 48000 ? 0.95 : 0.9;  // one press of "slower"
    if (i % 512 == 0) s.set_semitones(static_cast<float>(-12.0 * std::log2(speed)));
    phase += 2.0 * std::numbers::pi * 440.0 * speed / rate;
    out.push_back(s.process(static_cast<float>(0.5 * std::sin(phase))));
  }
  const std::vector<float> around(out.begin() + 44000, out.begin() + 48000 + 12000);
  const auto [high, low] = window_levels_db(around, 240);
  EXPECT_LT(high - low, 1.0);  // 1.5 dB without the re-alignment
}

}  // namespace
