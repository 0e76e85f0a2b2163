/*
 * Turns a sample rate, cutoff and damping into the coefficients g, k, a1, a2 and a3. Both setters
 * reduce their resonance control to a damping value and pass it to apply, which leaves ic1eq and
 * ic2eq untouched.
 */
#include "filter/state_variable_filter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/invariant.h"

namespace filter {

namespace {

// The highest cutoff; the clamp below needs it to reach the lowest one.
float top_cutoff(float fs) noexcept {
  const float top = 0.45f * fs;
  // The negated test also catches a NaN rate.
  if (!(top >= 20.0f)) {
    base::fail_invariant("state-variable filter: rate too low for the cutoff range");
  }
  return top;
}

}  // namespace

StateVariableFilter::StateVariableFilter(float fs) noexcept {
  // Infinite or NaN rates become 48000; the 8000 floor puts the top cutoff near 3600.
  fs = std::isfinite(fs) ? (fs < 8000.0f ? 8000.0f : fs) : 48000.0f;
  sample_rate = fs;
  const float top = top_cutoff(fs);
  cutoff = top < 1000.0f ? top : 1000.0f;
  g = std::tan(std::numbers::pi_v<float> * cutoff / fs);
  k = 2.0f;
  a1 = 1.0f / ((2.0f + g) * g + 1.0f);
  a2 = g * a1;
  a3 = g * a2;
  ic1eq = 0.0f;
  ic2eq = 0.0f;
  mode = 0;
}

void StateVariableFilter::apply(float requested, float damping) noexcept {
  if (!std::isfinite(requested)) requested = 1000.0f;
  const float top = top_cutoff(sample_rate);
  float fc = requested > 20.0f ? requested : 20.0f;
  fc = top < fc ? top : fc;
  // An unchanged setting costs nothing, and a change of damping alone skips the tangent.
  if (fc == cutoff && damping == k) return;
  if (fc != cutoff) {
    cutoff = fc;
    // With fc at most 0.45 of the rate, the angle stays below the tangent's pole at pi/2.
    g = std::tan(fc * std::numbers::pi_v<float> / sample_rate);
  }
  k = damping;
  a1 = 1.0f / ((damping + g) * g + 1.0f);
  a2 = a1 * g;
  a3 = a2 * g;
}

void StateVariableFilter::set_cutoff_resonance(float requested, float resonance) noexcept {
  if (!std::isfinite(resonance)) resonance = 0.0f;
  resonance = resonance > 0.0f ? resonance : 0.0f;
  resonance = resonance < 1.0f ? resonance : 1.0f;
  // Resonance 0 gives damping 2, and 1 gives about 0.1, never zero.
  apply(requested, 2.0f + -1.9f * resonance);
}

void StateVariableFilter::set_cutoff_q(float requested, float q) noexcept {
  if (!std::isfinite(q)) q = 1.0f;
  // The range bounds damping between 1/32 and 4.
  q = q > 0.25f ? q : 0.25f;
  q = q < 32.0f ? q : 32.0f;
  apply(requested, 1.0f / q);
}

}  // namespace filter
