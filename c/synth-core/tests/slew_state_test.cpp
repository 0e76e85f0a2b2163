/*
 * Checks the single-sample step behind the slew: linear steps with a running compensation term,
 * and exponential steps that cover a share of the remaining distance. The step returns the new
 * value and updates the compensation through a reference, so the caller must feed both back into
 * the next call, as run() does.
 */
#include "synth/slew_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace synth {
namespace {

std::vector<double> run(double coefficient, bool exponential, double start, double target,
                        int steps, double* compensation_out = nullptr) {
  std::vector<double> values;
  double value = start;
  double compensation = 0.0;
  for (int i = 0; i < steps; ++i) {
    value = SlewState::step(coefficient, exponential, value, target, compensation);
    values.push_back(value);
  }
  if (compensation_out) *compensation_out = compensation;
  return values;
}

TEST(SlewStateStep, LinearStepsLandExactlyOnTheTarget) {
  // Starts nonzero so that the check below proves run() wrote the cleared term back.
  double compensation = 1.0;
  EXPECT_EQ(run(0.25, false, 0.0, 1.0, 5, &compensation),
            (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0}));
  EXPECT_EQ(compensation, 0.0);
  // A remaining distance of exactly one step lands on the target and clears the
  // compensation.
  double c = 0.5;
  // In binary64 1.0 - 0.9 comes out just under 0.1, so one step covers the rest.
  EXPECT_EQ(SlewState::step(0.1, false, 0.9, 1.0, c), 1.0);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(SlewState::step(0.5, false, 0.9, 1.0, c), 1.0);
  // Downward.
  EXPECT_EQ(run(0.25, false, 1.0, 0.4, 3), (std::vector<double>{0.75, 0.5, 0.4}));
}

TEST(SlewStateStep, LinearCompensationKeepsLongRunsOnTrack) {
  // 0.1 is inexact in binary64: a plain running sum of 100000 steps drifts by
  // about 1e-8, the compensated one stays within a rounding of the exact sum.
  double value = 0.0;
  double compensation = 0.0;
  double plain = 0.0;
  for (int i = 0; i < 100000; ++i) {
    // The far target keeps the landing rule, which would clear the compensation, out of the run.
    value = SlewState::step(0.1, false, value, 1e9, compensation);
    plain += 0.1;
  }
  // Uses the stored binary64 value of 0.1, not the decimal tenth, so only the error of summing is
  // measured.
  const long double exact = 100000.0L * static_cast<long double>(0.1);
  EXPECT_LT(std::fabs(static_cast<double>(value - exact)), 1e-11);
  EXPECT_GT(std::fabs(static_cast<double>(plain - exact)), 1e-10);
}

TEST(SlewStateStep, ZeroLinearCoefficientFreezes) {
  double c = 0.0;
  EXPECT_EQ(SlewState::step(0.0, false, 0.3, 1.0, c), 0.3);
}

TEST(SlewStateStep, ExponentialNeverPassesTheTarget) {
  EXPECT_EQ(run(0.5, true, 0.0, 1.0, 3), (std::vector<double>{0.5, 0.75, 0.875}));
  for (double v : run(1.0, true, 0.0, 1.0, 4)) EXPECT_LE(v, 1.0);
  double c = 0.0;
  // A share of 1.5 would overshoot to 1.5, and below to -0.5; both are held at the target.
  EXPECT_EQ(SlewState::step(1.5, true, 0.0, 1.0, c), 1.0);
  EXPECT_EQ(SlewState::step(1.5, true, 1.0, 0.0, c), 0.0);
}

TEST(SlewStateStep, NaNCurrentStaysNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double c = 0.25;
  EXPECT_TRUE(std::isnan(SlewState::step(0.5, true, nan, 1.0, c)));
  // The exponential form leaves the compensation alone, while the linear form below clears it even
  // for NaN.
  EXPECT_EQ(c, 0.25);
  EXPECT_TRUE(std::isnan(SlewState::step(0.1, false, nan, 1.0, c)));
  EXPECT_EQ(c, 0.0);
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// A NaN target aborts, unlike a NaN current value, which passes through.
TEST(SlewStateDeathTest, NaNTargetBoundAborts) {
  double c = 0.0;
  EXPECT_DEATH(SlewState::step(0.5, true, 0.0, std::numeric_limits<double>::quiet_NaN(), c),
               "NaN bound");
}

}  // namespace
}  // namespace synth
