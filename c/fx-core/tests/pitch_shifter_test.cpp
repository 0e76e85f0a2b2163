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
  EXPECT_EQ(s.phase(), 0.0f);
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

}  // namespace
