/*
 * Moves a value one sample toward its target, by a share of the remaining distance or by a fixed
 * amount with compensated summation, and clamps the result so it can't pass the target.
 */
#include "synth/slew_state.h"

#include <cmath>

#include "synth/numeric.h"

namespace synth {

namespace {

double clamp_between(double x, double lo, double hi) noexcept {
  if (!(lo <= hi)) invariant_failure("slew clamp: lower bound above upper bound or NaN bound");
  return clamp_keep_nan(x, lo, hi);
}

}  // namespace

double SlewState::step(double coefficient, bool exponential, double current, double target,
                       double& compensation) noexcept {
  const double d = target - current;
  if (d == 0.0) return target;
  double lo = target;
  double hi = target;
  if (!std::isnan(current)) {
    lo = current < target ? current : target;
    hi = current < target ? target : current;
  }
  if (exponential) return clamp_between(current + d * coefficient, lo, hi);
  if (coefficient == 0.0) return current;
  // The last linear step lands exactly: with 0.3 left and a coefficient of 0.5 the result is the
  // target itself.
  if (coefficient >= std::fabs(d)) {
    compensation = 0.0;
    return target;
  }
  const double n = compensated_add(current, std::copysign(std::fabs(coefficient), d), compensation);
  const double r = clamp_between(n, lo, hi);
  // A NaN n compares unequal to its clamp as well: the compensation is cleared.
  if (r == target || r != n) compensation = 0.0;
  return r;
}

}  // namespace synth
