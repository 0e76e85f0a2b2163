/*
 * Checks the state variable filter at three levels: the coefficients its constructor and setters
 * store, the signal each mode puts out, and the agreement of `tick` with `step`. Coefficient tests
 * recompute every value and compare exactly. The response test configures nine filters, has scipy
 * run the matching rational functions over the same noise in one go, then steps the filters sample
 * by sample against that reference. Filters carry state between samples, so each one is fed its
 * input once, in order.
 */
#include "filter/state_variable_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "scipy_reference.h"

namespace filter {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expect_coefficients_of(const StateVariableFilter& f, float cutoff, float k) {
  EXPECT_EQ(f.cutoff, cutoff);
  EXPECT_EQ(f.k, k);
  // The comparisons are exact, so this must stay in float and keep the filter's order of
  // operations; an algebraically equal rewrite could differ in the last bit.
  const float g = std::tan(3.1415927f * cutoff / f.sample_rate);
  EXPECT_EQ(f.g, g);
  EXPECT_EQ(f.a1, 1.0f / ((k + g) * g + 1.0f));
  EXPECT_EQ(f.a2, f.a1 * g);
  EXPECT_EQ(f.a3, f.a2 * g);
}

TEST(StateVariableFilter, ConstructionSanitisesTheRate) {
  struct Case {
    // `fs` goes in, `rate` is what must be stored: non-finite rates become 48000, 4000 and -1 rise
    // to 8000, and 1e9 passes unchanged.
    float fs, rate, cutoff;
  } cases[] = {{44100, 44100, 1000}, {kNaN, 48000, 1000}, {kInf, 48000, 1000},
               {4000, 8000, 1000},   {-1, 8000, 1000},    {1e9f, 1e9f, 1000}};
  for (const Case& c : cases) {
    const StateVariableFilter f(c.fs);
    EXPECT_EQ(f.sample_rate, c.rate) << c.fs;
    expect_coefficients_of(f, c.cutoff, 2.0f);
    EXPECT_EQ(f.ic1eq, 0.0f);
    EXPECT_EQ(f.ic2eq, 0.0f);
    EXPECT_EQ(f.mode, 0);
  }
  // At the 8000 Hz floor the cutoff ceiling is 3600 Hz, so the initial 1000 Hz cutoff fits at
  // every accepted rate.
  EXPECT_EQ(0.45f * StateVariableFilter(4000).sample_rate, 3600.0f);
}

TEST(StateVariableFilter, UpdatesClampAndDefaultTheirArguments) {
  struct Case {
    bool use_q;
    // `value` is resonance or Q, depending on `use_q`. At 48 kHz the cutoff is held to 20..21600
    // (0.45 of the rate). Resonance 2 acts as 1, giving k = 0.1; Q 0.1 acts as 0.25 and Q 100 as
    // 32, since k = 1/Q. Infinities give the defaults, not the nearest limit.
    float cutoff, value, expected_cutoff, expected_k;
  } cases[] = {
      {false, 100000, 0.5f, 21600, 2.0f + -1.9f * 0.5f},
      {false, 5, 2, 20, 2.0f + -1.9f},
      {false, kNaN, kNaN, 1000, 2},
      {false, -kInf, kInf, 1000, 2},
      {false, 3000, -1, 3000, 2},
      {true, 1000, 0.1f, 1000, 4},
      {true, 1000, 100, 1000, 0.03125f},
      {true, 1000, kNaN, 1000, 1},
      {true, kInf, 2, 1000, 0.5f},
  };
  for (const Case& c : cases) {
    StateVariableFilter f(48000);
    if (c.use_q) {
      f.set_cutoff_q(c.cutoff, c.value);
    } else {
      f.set_cutoff_resonance(c.cutoff, c.value);
    }
    expect_coefficients_of(f, c.expected_cutoff, c.expected_k);
  }
  EXPECT_EQ(2.0f + -1.9f * 0.5f, 2.0f - 0.95f);
}

// Repeated arguments must not touch the coefficients; a damping change alone
// keeps g. A planted g value shows whether anything was recomputed.
TEST(StateVariableFilter, OnlyChangedValuesAreEvaluatedAgain) {
  StateVariableFilter f(48000);
  f.set_cutoff_resonance(2500, 0.3f);
  f.g = 0.25f;
  f.a1 = -1.0f;
  f.set_cutoff_resonance(2500, 0.3f);
  EXPECT_EQ(f.g, 0.25f);
  EXPECT_EQ(f.a1, -1.0f);
  // k moves from 1.43 to 0.86, so a1 is rebuilt, but from the planted g: 1 / ((0.86 + 0.25) * 0.25
  // + 1), about 0.783.
  f.set_cutoff_resonance(2500, 0.6f);
  EXPECT_EQ(f.g, 0.25f);
  EXPECT_EQ(f.a1, 1.0f / ((f.k + 0.25f) * 0.25f + 1.0f));
  // A new cutoff does replace the planted g. The resulting k serves as its own expectation,
  // because taking a reciprocal twice may not return the same float.
  f.set_cutoff_q(2600, 1.0f / f.k);
  expect_coefficients_of(f, 2600, f.k);
}

// The three outputs are the bilinear images of 1, s and s^2 over s^2 + k s + 1
// with s = (1 - z^-1) / (g (1 + z^-1)).
TEST(StateVariableFilter, OutputsMatchTheirTransferFunctions) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> input(1500);
  for (auto& x : input) x = noise(gen);
  input[0] = 1.0f;
  std::vector<double> wide(input.begin(), input.end());
  struct Case {
    float fs, cutoff, q;
  } cases[] = {{48000, 1000, 0.7f}, {44100, 12000, 8}, {96000, 40, 0.3f}};
  std::vector<StateVariableFilter> filters;
  std::vector<filter_test::RationalFunction> functions;
  for (const Case& c : cases) {
    for (std::uint8_t mode : {0, 1, 2}) {
      StateVariableFilter f(c.fs);
      f.set_cutoff_q(c.cutoff, c.q);
      f.mode = mode;
      // The reference uses the filter's own rounded g and k, so the error measured below comes
      // from `step`, not from computing the coefficients.
      const std::string g = filter_test::number(f.g), k = filter_test::number(f.k);
      const std::string plus = "[1, 1]", minus = "[1, -1]";
      // Numerator and denominator are both multiplied by g^2 (1 + z^-1)^2, which leaves plain
      // polynomials in z^-1.
      const std::string numerator = mode == 0
                                        ? g + "*" + g + "*P.polymul(" + plus + "," + plus + ")"
                                    : mode == 1 ? g + "*P.polymul(" + minus + "," + plus + ")"
                                                : "P.polymul(" + minus + "," + minus + ")";
      const std::string denominator = "P.polyadd(P.polyadd(P.polymul(" + minus + "," + minus +
                                      "), " + k + "*" + g + "*P.polymul(" + minus + "," + plus +
                                      ")), " + g + "*" + g + "*P.polymul(" + plus + "," + plus +
                                      "))";
      filters.push_back(f);
      functions.push_back({numerator, denominator});
    }
  }
  const auto reference = filter_test::scipy_lfilter(functions, wide);
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // Three modes were pushed per case, so i = 5 is case 1, mode 2.
    const Case& c = cases[i / 3];
    double worst = 0;
    // A short reference row has already failed inside `scipy_lfilter` without stopping the test,
    // hence the second bound.
    for (std::size_t n = 0; n < input.size() && n < reference[i].size(); ++n)
      worst = std::max(worst, std::abs(filters[i].step(input[n]) - reference[i][n]));
    // The tolerance grows with resonance: 3.4e-4 at Q 0.7, 1.8e-3 at Q 8.
    EXPECT_LT(worst, 2e-4 * (1 + c.q)) << c.fs << " " << c.cutoff << " mode " << i % 3;
  }
}

// `tick` must be `step` with all three outputs: a stage that taps two outputs of
// one filter sees exactly what three single-output filters would.
TEST(StateVariableFilter, TickGivesEveryOutputOfStepBitForBit) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
  StateVariableFilter modes[3] = {StateVariableFilter(44100), StateVariableFilter(44100),
                                  StateVariableFilter(44100)};
  StateVariableFilter all(44100);
  for (std::uint8_t m = 0; m < 3; ++m) {
    modes[m].set_cutoff_q(700, 0.82f);
    modes[m].mode = m;
  }
  all.set_cutoff_q(700, 0.82f);
  for (int n = 0; n < 2000; ++n) {
    const float x = noise(gen);
    const StateVariableFilter::Outputs out = all.tick(x);
    // Fatal checks, since state carries a first mismatch into later samples.
    ASSERT_EQ(out.low, modes[0].step(x)) << n;
    ASSERT_EQ(out.band, modes[1].step(x)) << n;
    ASSERT_EQ(out.high, modes[2].step(x)) << n;
  }
}

}  // namespace
}  // namespace filter
