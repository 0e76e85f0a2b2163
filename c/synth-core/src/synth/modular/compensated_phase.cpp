/*
 * Advances an oscillator phase held as an unevaluated sum of two doubles, so the rounding error of
 * each addition is carried along in the low part. The period equals the sample rate, so one frame
 * adds the frequency itself: at 48000 Hz, a 440 Hz tone adds 440 and wraps at 48000. step() moves
 * the phase and reports a wrap with its time inside the step; advance() adds the phase fractions
 * before and after. Resetting the phase or switching to the triangle recomputes the triangle state
 * from the phase.
 */
#include "synth/compensated_phase.h"

#include <cmath>

#include "synth/numeric.h"

namespace synth {

namespace {

struct DoubleDouble {
  double hi;
  double lo;
};

// (hi, lo) + (b_hi, b_lo) renormalised, with all partial errors kept. Inlined always: a
// call per phase step costs more than the sum itself.
[[gnu::always_inline]] inline DoubleDouble add(DoubleDouble a, DoubleDouble b) noexcept {
  const TwoSum s1 = two_sum(a.hi, b.hi);
  const TwoSum s2 = two_sum(b.lo, a.lo);
  const TwoSum s3 = two_sum(s2.sum, s1.error);
  const TwoSum s4 = two_sum(s1.sum, s3.sum);
  const double t = s4.error + s3.error + s2.error;
  const TwoSum r = two_sum(s4.sum, t);
  return {r.sum, r.error};
}

double fraction_of(DoubleDouble p, double period) noexcept {
  const double q = p.hi / period;
  // The fma recovers the remainder of the division, which corrects q together with the low part.
  const double f = q + (p.lo + std::fma(-q, period, p.hi)) / period;
  if (std::isnan(f) || f < 0.0) return 0.0;
  // The cap is the largest double below 1, so the fraction stays under 1 even when the quotient
  // rounds up.
  return f > 0.9999999999999999 ? 0.9999999999999999 : f;
}

double crossing_time(double t, double step_time) noexcept {
  // Written as a negation so that a NaN time fails too.
  if (!(step_time >= 0.0)) invariant_failure("phase advance: the time must be non-negative");
  return clamp_keep_nan(t, 0.0, step_time);
}

bool below_zero(DoubleDouble p) noexcept {
  return p.hi < 0.0 || (p.hi == 0.0 && p.lo < 0.0);
}

}  // namespace

CompensatedPhase CompensatedPhase::at_sample_rate(double sample_rate) noexcept {
  CompensatedPhase phase;
  phase.sample_rate = sample_rate;
  phase.period = sample_rate;
  phase.quarter_rate = 1.0 / (0.15 * sample_rate);
  return phase;
}

PhaseAdvance CompensatedPhase::advance(double rate, double time) noexcept {
  const DoubleDouble old{phase_hi, phase_lo};
  PhaseAdvance result = step(rate, time);
  result.start_fraction = fraction_of(old, period);
  result.end_fraction = fraction_of({phase_hi, phase_lo}, period);
  return result;
}

PhaseAdvance CompensatedPhase::step(double rate, double time) noexcept {
  const DoubleDouble old{phase_hi, phase_lo};
  const double p = rate * time;
  // A whole frame's product is the rate itself: its error is +0 for every finite rate.
  const double e = time == 1.0 && std::isfinite(rate) ? 0.0 : std::fma(rate, time, -p);
  DoubleDouble next = add(old, {p, e});
  const double P = period;

  PhaseAdvance result;
  result.time = time;
  if (rate > 0.0 && (next.hi > P || (next.hi == P && next.lo >= 0.0))) {
    // The crossing time is the distance left to P over the rate: from 47800 at 440 Hz, 200 / 440
    // or about 0.45 frames, and the phase continues at 240. Only one period is taken off, so a
    // step must not span more than one.
    const TwoSum dh = two_sum(P, -old.hi);
    const double dl = dh.error - old.lo;
    const TwoSum d = two_sum(dh.sum, dl);
    const double q = d.sum / rate;
    const double r = std::fma(-q, rate, d.sum);
    result.time = crossing_time(q + (r + d.error) / rate, time);
    next = add(next, {-P, 0.0});
    result.wrapped = true;
    result.direction = 1;
  } else if (rate < 0.0 && (next.hi < 0.0 || (next.hi == 0.0 && next.lo <= 0.0)) &&
             !(old.hi == 0.0 && old.lo == 0.0)) {
    const double q = old.hi / -rate;
    result.time = crossing_time(q - (std::fma(q, rate, old.hi) + old.lo) / rate, time);
    // Landing exactly on 0 is reported as the wrap but stays 0; adding P would put the phase at
    // the excluded upper end.
    if (!(next.hi == 0.0 && next.lo == 0.0)) next = add(next, {P, 0.0});
    result.wrapped = true;
    result.direction = -1;
  } else if (below_zero(next)) {
    // A zero rate, or a downward step from exactly 0: that wrap was reported when
    // the phase arrived at 0.
    next = add(next, {P, 0.0});
  }
  phase_hi = next.hi;
  phase_lo = next.lo;
  return result;
}

void CompensatedPhase::reset_to(double cycles) noexcept {
  const double x = std::isfinite(cycles) ? cycles : 0.0;
  const double r = std::fmod(x, 1.0);
  DoubleDouble p{r * period, 0.0};
  p.lo = std::fma(r, period, -p.hi);
  // fmod keeps the sign: -0.25 cycles at 48000 gives -12000, and one period more makes it 36000.
  if (r < 0.0) p = add(p, {period, 0.0});
  phase_hi = p.hi;
  phase_lo = p.lo;
  initialise_triangle();
}

void CompensatedPhase::reset_to_binary32(float cycles) noexcept {
  reset_to(static_cast<double>(cycles));
}

void CompensatedPhase::set_waveform(Waveform next) noexcept {
  // Only on entry, so setting the triangle again does not disturb its running state.
  if (next == Waveform::Triangle && waveform != Waveform::Triangle) initialise_triangle();
  waveform = next;
}

void CompensatedPhase::initialise_triangle() noexcept {
  // The value of the triangle at u = phase / period: 4u - 1 up to the half cycle,
  // 3 - 4u after it, evaluated so that it is correct to about one rounding.
  const TwoSum half = two_sum(phase_hi, -(period / 2.0));
  const double half_lo = half.error + phase_lo;
  const double wq = half.sum / period;
  const double w = (std::fma(-wq, period, half.sum) + half_lo) / period + wq;
  // The triangle is (u - a) * b around the zero of its own half: u = 0.1 gives (0.1 - 0.25) * 4 =
  // -0.6. Subtracting a first keeps precision near that zero.
  const double a = w > 0.0 ? 0.75 : 0.25;
  const double b = w > 0.0 ? -4.0 : 4.0;
  const double product = a * period;
  const double product_error = std::fma(a, period, -product);
  const TwoSum s = two_sum(phase_hi, -product);
  const double s_lo = s.error + phase_lo - product_error;
  const double q = s.sum / period;
  triangle_state = ((std::fma(-q, period, s.sum) + s_lo) / period + q) * b;
  triangle_auxiliary = 0.0;
}

void CompensatedPhase::store_frequency(double limited) noexcept {
  frequency = limited;
  increment = frequency / sample_rate;
  const double floor_rate = 1.0 / (0.15 * sample_rate);
  const double quarter = 0.25 * increment;
  // The floor takes over below 4 / 0.15, about 26.7 Hz, at whatever sample rate.
  quarter_rate = quarter > floor_rate ? quarter : floor_rate;
}

namespace {

float binary32_cap(double sample_rate) noexcept {
  const float cap = static_cast<float>(sample_rate) * 0.45f;
  // 48000 Hz gives a cap of about 21600 Hz; a negative or NaN rate fails here.
  if (!(cap >= 0.0f)) invariant_failure("oscillator frequency: sample rate gives no range");
  return cap;
}

}  // namespace

void CompensatedPhase::set_frequency(double hz) noexcept {
  // The cap is computed in binary32 here too, so both setters share one upper limit.
  const double cap = binary32_cap(sample_rate);
  store_frequency(clamp_keep_nan(std::isfinite(hz) ? hz : 440.0, 0.0, cap));
}

void CompensatedPhase::set_frequency_binary32(float hz) noexcept {
  const float cap = binary32_cap(sample_rate);
  store_frequency(clamp_keep_nan(std::isfinite(hz) ? hz : 440.0f, 0.0f, cap));
}

}  // namespace synth
