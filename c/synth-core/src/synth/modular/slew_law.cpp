/*
 * Holds a slew limiter's settings and running value, and moves that value toward a target one
 * sample at a time. Controls are brought into the range of the current mode and turned into
 * per-sample coefficients ahead of time, so a step only picks the rise or fall one and hands the
 * arithmetic to SlewState. Changing controls or mode keeps the running value, so the output
 * carries on from where it is.
 */
#include "synth/slew_law.h"

#include <bit>
#include <cmath>

#include "synth/numeric.h"
#include "synth/slew_state.h"

namespace synth {

namespace {

struct Range {
  float lo, hi, rise_default, fall_default;
};

// Exponential controls are times in milliseconds, and their lower limit above zero keeps the
// division in coefficient() defined. Linear controls are units per second, where zero means no
// movement.
Range range_of(SlewMode mode) noexcept {
  if (mode == SlewMode::Exponential) return {0.01f, 60000.0f, 120.0f, 250.0f};
  return {0.0f, 1000000000.0f, 24.0f, 36.0f};
}

SlewControls sanitized(SlewMode mode, SlewControls c) noexcept {
  const Range r = range_of(mode);
  return {sanitize_control(c.rise, r.rise_default, r.lo, r.hi),
          sanitize_control(c.fall, r.fall_default, r.lo, r.hi),
          sanitize_control(c.reset_value, 0.0f, -1000000.0f, 1000000.0f)};
}

// Linear 24 at 48000 Hz gives 0.0005 per sample. Exponential gives 1 - exp(-1000 / (ms x rate)),
// about 0.000174 for 120 ms; expm1 keeps the digits that subtracting from 1 would lose.
double coefficient(SlewMode mode, float control, double sample_rate) noexcept {
  const double x = control;
  if (mode == SlewMode::Exponential) return -std::expm1(-1000.0 / (x * sample_rate));
  return x / sample_rate;
}

}  // namespace

std::string_view slew_mode_name(SlewMode mode) noexcept {
  return mode == SlewMode::Exponential ? "Exponential" : "Linear";
}

SlewLaw::SlewLaw(float rate, SlewMode law_mode, SlewControls controls) noexcept
    : sample_rate(std::isfinite(rate) ? clamp_keep_nan(rate, 1.0f, 1536000.0f) : 48000.0f),
      mode(law_mode) {
  const SlewControls c = sanitized(mode, controls);
  rise_coefficient = coefficient(mode, c.rise, sample_rate);
  rise_coefficient_control = c.rise;
  fall_coefficient = coefficient(mode, c.fall, sample_rate);
  fall_coefficient_control = c.fall;
  rise_control = c.rise;
  fall_control = c.fall;
  reset_value = c.reset_value;
  value = c.reset_value;
}

// A new reset_value waits for the next reset; the running value and the compensation are
// untouched.
void SlewLaw::configure(SlewControls controls) noexcept {
  const SlewControls c = sanitized(mode, controls);
  // Compared as values: a NaN never equals, so it would count as changed.
  if (!(c.rise == rise_coefficient_control)) {
    rise_coefficient = coefficient(mode, c.rise, sample_rate);
    rise_coefficient_control = c.rise;
  }
  if (!(c.fall == fall_coefficient_control)) {
    fall_coefficient = coefficient(mode, c.fall, sample_rate);
    fall_coefficient_control = c.fall;
  }
  rise_control = c.rise;
  fall_control = c.fall;
  reset_value = c.reset_value;
}

void SlewLaw::set_mode(SlewMode next, SlewControls controls) noexcept {
  if (next == mode) {
    configure(controls);
    return;
  }
  mode = next;
  // Both coefficients are recomputed even for equal controls, because the same number means a rate
  // in one mode and a time in the other.
  const SlewControls c = sanitized(mode, controls);
  rise_coefficient = coefficient(mode, c.rise, sample_rate);
  rise_coefficient_control = c.rise;
  fall_coefficient = coefficient(mode, c.fall, sample_rate);
  fall_coefficient_control = c.fall;
  rise_control = c.rise;
  fall_control = c.fall;
  reset_value = c.reset_value;
  compensation = 0.0;
}

SlewOutput SlewLaw::step(SlewInput input) noexcept {
  // Clamped in binary32 first, then widened.
  const float target =
      std::isfinite(input.target) ? clamp_keep_nan(input.target, -1000000.0f, 1000000.0f) : 0.0f;
  const double delta = step_wide(target, input.reset, input.jump, input.hold);
  return {delta, static_cast<float>(value)};
}

double SlewLaw::step_wide(double target_signal, bool reset, bool jump, bool hold) noexcept {
  const double old = value;
  const double target =
      std::isfinite(target_signal) ? clamp_keep_nan(target_signal, -1000000.0, 1000000.0) : 0.0;
  bool loaded = false;
  if (reset) {
    // Reset acts on its first frame only and wins over jump and hold there. While it stays high,
    // later frames slew toward the target as usual.
    if (!reset_latch) {
      reset_latch = true;
      compensation = 0.0;
      value = reset_value;
      loaded = true;
    }
  } else {
    reset_latch = false;
  }
  if (!loaded) {
    if (jump) {
      compensation = 0.0;
      value = target;
    } else if (!hold) {
      const double c = value <= target ? rise_coefficient : fall_coefficient;
      value = SlewState::step(c, mode == SlewMode::Exponential, value, target, compensation);
    }
  }
  // The change includes resets and jumps, and is zero on a held frame.
  return value - old;
}

}  // namespace synth
