/*
 * Tests the frequency law with its one-entry cache, and then how a ParameterSpec turns an authored
 * value into a usable one. The law multiplies a base frequency by a ratio and by two to the power
 * of a semitone sum over 12, then adds an offset in Hz. The cache belongs to the caller and is
 * passed to each call, which updates it when the sum changes.
 */
#include "synth/tuning_law.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "synth/parameter_spec.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TuningLaw, SumsClampsAndScales) {
  struct Case {
    std::array<float, 3> inputs, parameters;
    float expected;
  };
  // Inputs are hertz, semitones and a hertz offset; parameters are ratio, semitones and cents. The
  // third row is 440 x 2 x 2^(-1200/1200) + 5 = 445. The semitone sum is limited to +/-192, which
  // makes the factor at most 2^16, but the final frequency may be negative.
  const Case cases[] = {
      {{440.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 440.0f},
      {{440.0f, 0.0f, 0.0f}, {1.0f, 12.0f, 0.0f}, 880.0f},
      {{440.0f, 0.0f, 5.0f}, {2.0f, 0.0f, -1200.0f}, 445.0f},
      {{1.0f, 96.0f, 0.0f}, {1.0f, 96.0f, 1200.0f}, 65536.0f},  // 204 -> 192
      {{1.0f, -500.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1.0f / 65536.0f},
      {{100.0f, 0.0f, -300.0f}, {1.0f, 0.0f, 0.0f}, -200.0f},  // through zero
  };
  for (const Case& c : cases) {
    TuningCache cache;
    EXPECT_FLOAT_EQ(TuningLaw::frequency(cache, c.inputs, c.parameters), c.expected);
  }
  TuningCache cache;
  const std::array<float, 3> in{1.0f, 96.0f, 0.0f};
  const std::array<float, 3> par{1.0f, 96.0f, 1200.0f};
  TuningLaw::frequency(cache, in, par);
  // The key is the bit pattern of the limited sum, 192, and not of the raw 204.
  EXPECT_EQ(cache.semitone_bits, std::bit_cast<std::uint32_t>(192.0f));
  EXPECT_EQ(cache.multiplier, 65536.0f);
}

TEST(TuningLaw, ReusesTheCachedExponential) {
  // A planted multiplier for the pattern of 12 semitones shows that the
  // exponential is not evaluated again for the same sum.
  TuningCache cache{std::bit_cast<std::uint32_t>(12.0f), 3.0f};
  const std::array<float, 3> in{100.0f, 0.0f, 0.0f};
  const std::array<float, 3> par{1.0f, 12.0f, 0.0f};
  EXPECT_EQ(TuningLaw::frequency(cache, in, par), 300.0f);
  EXPECT_EQ(TuningLaw::frequency(cache, in, par), 300.0f);
  // A sum of 24 does not match the planted key, so the factor is computed as 4 and the result is
  // 100 x 4.
  const std::array<float, 3> other{1.0f, 24.0f, 0.0f};
  EXPECT_EQ(TuningLaw::frequency(cache, in, other), 400.0f);
}

TEST(TuningLawDeathTest, ShortSliceAborts) {
  TuningCache cache;
  const std::array<float, 2> in{1.0f, 2.0f};
  const std::array<float, 3> par{1.0f, 0.0f, 0.0f};
  EXPECT_DEATH(TuningLaw::frequency(cache, in, par), "fewer than three");
}

TEST(ParameterSpec, ResolvesAuthoredValues) {
  // The hertz cap is 0.45 times the limited rate: 48000 gives 21600 and 8000 gives 3600. It lowers
  // a maximum only when it is smaller, so the next spec keeps its 1000.
  const ParameterSpec hertz{"", 0.0f, 30000.0f, 440.0f, 0.0f, {}, ParameterUnit::Hertz, ParameterScale::Continuous};
  const ParameterSpec rate{"", 0.0f, 1000.0f, 4.0f, 0.0f, {}, ParameterUnit::Hertz, ParameterScale::Continuous};
  const ParameterSpec stepped{"", -10.0f, 10.0f, 1.0f, 0.0f, {}, ParameterUnit::Linear, ParameterScale::Stepped};
  struct Case {
    const ParameterSpec* spec;
    float value;
    float sample_rate;
    float expected;
  };
  // A nonfinite value falls back to the default, here 440, instead of going to a limit. Stepped
  // values round halves away from zero, so -2.5 becomes -3.
  const Case cases[] = {
      {&hertz, 30000.0f, 48000.0f, 21600.0f},
      // The hertz cap never raises a maximum: 30000 stays 30000 at 384 kHz and
      // above (the rate is clamped to 384000, cap 172800).
      {&hertz, 30000.0f, 384000.0f, 30000.0f},
      {&hertz, 30000.0f, 1e9f, 30000.0f},
      {&hertz, 30000.0f, kNaN, 21600.0f},
      {&hertz, 30000.0f, 1000.0f, 3600.0f},  // rate raised to 8000
      {&hertz, kInf, 48000.0f, 440.0f},
      {&rate, 5000.0f, 8000.0f, 1000.0f},
      {&stepped, 2.5f, 48000.0f, 3.0f},
      {&stepped, -2.5f, 48000.0f, -3.0f},
      {&stepped, 99.0f, 48000.0f, 10.0f},
  };
  for (const Case& c : cases) {
    const ParameterValue r = c.spec->resolve_value({c.value}, c.sample_rate);
    ASSERT_TRUE(std::holds_alternative<float>(r.value));
    EXPECT_EQ(std::get<float>(r.value), c.expected) << c.value << " at " << c.sample_rate;
  }
  const ParameterSpec fine{"", -1200.0f, 1200.0f, 0.1f, 0.0f, {}, ParameterUnit::Cents, ParameterScale::Continuous};
  const ParameterValue r = fine.resolve_value({std::numeric_limits<double>::quiet_NaN()}, 48000.0f);
  // The result keeps the type of the authored number. A double NaN therefore yields the binary32
  // default widened to double, which differs from the double 0.1.
  ASSERT_TRUE(std::holds_alternative<double>(r.value));
  EXPECT_EQ(std::get<double>(r.value), static_cast<double>(0.1f));
  const ParameterValue wide = stepped.resolve_value({2.5000000001}, 48000.0f);
  EXPECT_EQ(std::get<double>(wide.value), 3.0);
}

TEST(ParameterSpecDeathTest, EmptyHertzRangeAborts) {
  // At 8000 Hz the cap of 3600 falls below the minimum of 5000, leaving no value to choose.
  const ParameterSpec broken{"", 5000.0f, 30000.0f, 5000.0f, 0.0f, {}, ParameterUnit::Hertz, ParameterScale::Continuous};
  EXPECT_DEATH(broken.resolve_value({5000.0f}, 8000.0f), "range is empty");
}

}  // namespace
}  // namespace synth
