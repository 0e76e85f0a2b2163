#include <algorithm>
#include <cmath>
#include <numbers>

#include "filter/vector_math.h"
#include "lanes.h"
#include "synth/compensated_oscillator.h"
#include "synth/numeric.h"

namespace synth {

namespace {

// The step correction at position u for width b, as its constant part (-1, +1, 0) and its
// polynomial part; both 0 when the correction is off.
struct StepCorrection {
  double constant = 0.0;
  double polynomial = 0.0;
};

StepCorrection step_correction(double u, double b) noexcept {
  if (!(b > 0.0)) return {};
  const double t = u / b;
  if (u >= 0.0 && u < b) return {-1.0, (2.0 - t) * t};
  if (u > -b && u < 0.0) return {1.0, (2.0 + t) * t};
  return {};
}

// Periods this far inside the normal range stay normal and finite when halved or negated.
constexpr double kSmallestScaledPeriod = 0x1p-1000;
constexpr double kLargestScaledPeriod = 0x1p1000;

// Whether k x period is exact: 0, +-1/2 and +-1 only move a normal period's exponent or
// give zero. Then fma(k, period, -(k x period)) is +0, and the call can be left out.
bool exact_multiple(double k, double period) noexcept {
  const double a = std::fabs(k);
  const double magnitude = std::fabs(period);
  return (a == 0.0 || a == 0.5 || a == 1.0) && magnitude >= kSmallestScaledPeriod &&
         magnitude <= kLargestScaledPeriod;
}

// Margins of the edge and quarter tests below, far wider than the few roundings between
// the phase sum and a position (about 1e-16 of a period).
constexpr double kEdgeWidening = 1e-6;
constexpr double kEdgeClearance = 1e-9;
constexpr double kUndecided = __builtin_nan("");

// Whether the period is one the margins below hold for.
bool usable_period(double P) noexcept {
  return P > 0.0 && P <= kLargestScaledPeriod;
}

// Whether the reduced position of the phase relative to k periods lies surely outside
// (-b, b), where no step correction applies: the phase sum less k periods is clear of 0
// and of a whole period (either sign) by b periods and a margin. Periods that are not
// positive and finite, widths not in (0, 0.5), phases out of range and NaN all answer
// false.
bool clear_of_edges(const CompensatedPhase& phase, double k, double b) noexcept {
  const double P = phase.period;
  if (!(usable_period(P) && b > 0.0 && b < 0.5)) return false;
  const double s = std::fabs(phase.phase_hi + phase.phase_lo - k * P);
  const double lower = P * b * (1.0 + kEdgeWidening) + P * kEdgeClearance;
  return s > lower && s < P - lower;
}

// The multiple of the period the sine's position is taken from when the phase is surely
// in the first quarter of its period (0) or in the last (1), where the position past the
// half period would only pick it; NaN when that position must decide. Phases beyond one
// period either way, unusable periods and NaN give NaN.
double outer_quarter_multiple(const CompensatedPhase& phase) noexcept {
  const double P = phase.period;
  if (!usable_period(P)) return kUndecided;
  const double s = phase.phase_hi + phase.phase_lo;
  const double margin = P * kEdgeClearance;
  if (s >= -P && s < 0.25 * P - margin) return 0.0;
  if (s > 0.75 * P + margin && s <= 2.0 * P) return 1.0;
  return kUndecided;
}

}  // namespace

void CompensatedOscillator::set_frequency(double hz) noexcept {
  // The three fields are a function of the argument and the sample rate alone; they are
  // stored again, since the fields are open to other writers.
  if (last_.seen && same_bits(hz, last_.hz) && same_bits(sample_rate, last_.sample_rate)) {
    rate = divided_.rate;
    blep_width = divided_.step;
    leak = last_.leak;
    return;
  }
  const double limit =
      static_cast<double>(static_cast<float>(static_cast<float>(sample_rate) * 0.45f));
  if (!(limit >= 0.0)) invariant_failure("min > max, or either was NaN");
  const double f = std::isfinite(hz) ? hz : 440.0;
  rate = std::min(limit, std::max(0.0, f));
  if (!same_bits(rate, divided_.rate) || !same_bits(sample_rate, divided_.sample_rate)) {
    divided_ = {rate, sample_rate, rate / sample_rate, 1.0 / (sample_rate * 0.15)};
  }
  blep_width = divided_.step;
  const double quarter = divided_.step * 0.25;
  const double floor = divided_.floor;
  leak = std::isnan(quarter) ? floor : std::max(quarter, floor);
  last_ = {true, hz, sample_rate, leak};
}

double CompensatedOscillator::position(const CompensatedPhase& phase, double k) noexcept {
  const double P = phase.period;
  const double p = k * P;
  const double pe = exact_multiple(k, P) ? 0.0 : std::fma(k, P, -p);
  const TwoSum a = two_sum(phase.phase_hi, -p);
  const TwoSum b = two_sum(a.sum, (a.error + phase.phase_lo) - pe);
  const double S = b.sum;
  const double s = b.error;
  const double q = S / P;
  return q + (std::fma(-q, P, S) + s) / P;
}

double CompensatedOscillator::reduced_position(const CompensatedPhase& phase, double k) noexcept {
  const double u = position(phase, k);
  if (u > 0.5) return position(phase, k + 1.0);
  if (u < -0.5) return position(phase, k - 1.0);
  return u;
}

double CompensatedOscillator::pulse_value(const CompensatedPhase& phase, double width,
                                          double blep_width) noexcept {
  const double raw = position(phase, width);
  const double naive = raw < 0.0 ? 1.0 : -1.0;
  // Each edge's reduced position only decides its correction: a phase surely clear of an
  // edge takes none without computing it.
  StepCorrection ew;
  if (!clear_of_edges(phase, width, blep_width)) {
    double uw = raw;
    if (raw > 0.5) {
      uw = position(phase, width + 1.0);
    } else if (raw < -0.5) {
      uw = position(phase, width - 1.0);
    }
    ew = step_correction(uw, blep_width);
  }
  StepCorrection e0;
  if (!clear_of_edges(phase, 0.0, blep_width)) {
    e0 = step_correction(reduced_position(phase, 0.0), blep_width);
  }
  return ((e0.constant + naive) - ew.constant) + (e0.polynomial - ew.polynomial);
}

double CompensatedOscillator::next_sample() noexcept {
  double sample = 0.0;
  switch (waveform) {
    case Waveform::Sine: {
      const double outer = outer_quarter_multiple(phase);
      if (!std::isnan(outer)) {
        sample = std::sin(position(phase, outer) * (2.0 * std::numbers::pi));
        break;
      }
      const double u = position(phase, 0.5);
      if (std::abs(u) <= 0.25) {
        sample = std::sin(u * -(2.0 * std::numbers::pi));
      } else {
        sample = std::sin(position(phase, u >= 0.0 ? 1.0 : 0.0) * (2.0 * std::numbers::pi));
      }
      break;
    }
    case Waveform::Saw: {
      const double b = blep_width;
      // Away from the edge the reduced position would only be compared: most samples
      // skip it.
      if (clear_of_edges(phase, 0.0, b)) {
        sample = 2.0 * position(phase, 0.5);
        break;
      }
      const double u = reduced_position(phase, 0.0);
      if (b > 0.0 && u >= 0.0 && u < b) {
        const double t = u / b;
        sample = std::fma(t, t, 2.0 * (u - t));
      } else if (b > 0.0 && u > -b && u < 0.0) {
        const double t = u / b;
        sample = std::fma(-t, t, 2.0 * (u - t));
      } else {
        sample = 2.0 * position(phase, 0.5);
      }
      break;
    }
    case Waveform::Pulse:
      sample = pulse_value(phase, pulse_width, blep_width);
      break;
    case Waveform::Triangle: {
      const double s = pulse_value(phase, 0.5, blep_width);
      const double y = std::fma(4.0 * blep_width, s, -leak * integrator) - compensation;
      const double sum = integrator + y;
      const double held = clamp_keep_nan(sum, -2.0, 2.0);
      compensation = held == sum ? (sum - integrator) - y : 0.0;
      integrator = held;
      sample = held;
      break;
    }
  }
  if (rate != 0.0) phase.step(rate, 1.0);
  return std::min(std::max(sample, -1.0), 1.0);
}

void CompensatedOscillator::next_samples(CompensatedOscillator* const o[4],
                                         double samples[4]) noexcept {
  bool saws = true;
  for (int j = 0; j < 4; ++j) saws = saws && o[j]->waveform == Waveform::Saw;
  if (saws) {
    oscillator_lanes::SawLanes in;
    for (int j = 0; j < 4; ++j) {
      in.phase_hi[j] = &o[j]->phase.phase_hi;
      in.phase_lo[j] = &o[j]->phase.phase_lo;
      in.period[j] = &o[j]->phase.period;
      in.width[j] = &o[j]->blep_width;
      in.rate[j] = &o[j]->rate;
    }
    // The build follows the vector math's road, so a test can run both in one process.
    const oscillator_lanes::SawStep step =
        filter::vector_math_wide() ? oscillator_lanes::saw_avx2 : oscillator_lanes::saw_baseline;
    oscillator_lanes::SawSteps out;
    if (step(in, out)) {
      for (int j = 0; j < 4; ++j) {
        o[j]->phase.phase_hi = out.phase_hi[j];
        o[j]->phase.phase_lo = out.phase_lo[j];
        samples[j] = out.sample[j];
      }
      return;
    }
  }
  for (int j = 0; j < 4; ++j) samples[j] = o[j]->next_sample();
}

}  // namespace synth
