/*
 * Advances a leading and a following phase by one sample and applies sync where the leading phase
 * wraps or an external trigger falls. The leading phase moves first, since its wrap time can
 * decide where the following phase is split. Without sync the report holds one segment; with it,
 * the following phase runs to the sync instant, is reset, pulled or reversed, and then covers the
 * rest of the sample.
 */
#include <cmath>

#include "synth/numeric.h"
#include "synth/sync_phase_law.h"

namespace synth {
namespace {

constexpr double kBelowOne = 0.9999999999999999;

double finite_or(double x, double fallback) noexcept {
  return std::isfinite(x) ? x : fallback;
}

// The stored double-double over its period, clamped into [0, 1).
double position_of(const CompensatedPhase& p) noexcept {
  // The quotient q is rounded; the fma recovers its exact remainder, which is added to the low
  // word so that the correction reaches the result.
  const double q = p.phase_hi / p.period;
  const double x = (std::fma(-q, p.period, p.phase_hi) + p.phase_lo) / p.period + q;
  if (x >= 1.0) return kBelowOne;
  // Written as a negation so that a NaN also becomes 0.
  if (!(x > 0.0)) return 0.0;
  return x;
}

double wrap_turn(double x) noexcept {
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r += 1.0;
  if (!(r < 1.0)) r = 0.0;
  return r;
}

void place(CompensatedPhase& p, double position) noexcept {
  const double hi = p.period * position;
  p.phase_hi = hi;
  // The fma yields the rounding error of the product, so the two words together hold period *
  // position without loss.
  p.phase_lo = std::fma(position, p.period, -hi);
}

}  // namespace

SoftSyncPull soft_sync_pull(double position, double target, double amount) noexcept {
  SoftSyncPull r;
  // The signed shortest way to the target, in (-0.5, 0.5]. From 0.9 to 0.2 with amount 0.5, -0.7
  // becomes 0.3, the unwrapped pull is 1.05 and the position 0.05.
  double d = std::fmod(target - position, 1.0);
  if (d < 0.0) d += 1.0;
  if (d > 0.5) d -= 1.0;
  r.distance = d;
  double x = position + amount * d;
  if (!std::isfinite(x)) x = 0.0;
  r.pulled = x;
  double w = std::fmod(x, 1.0);
  if (w < 0.0) w += 1.0;
  if (!(w < 1.0)) w = 0.0;
  r.position = w;
  return r;
}

SyncStepReport SyncPhaseLaw::step(SyncPhaseState& state, const SyncSettings& settings,
                                  const SyncStepInput& input) noexcept {
  const double rate = static_cast<double>(state.sample_rate);
  const double limit = rate * 0.45;
  if (limit < -limit || std::isnan(limit)) {
    invariant_failure("sync phase law: the sample rate must not be negative");
  }
  const auto limited = [limit](double hz) {
    // A non-finite frequency becomes 440 before the clamp, so the limit of 0.45 of the sample rate
    // holds for it too.
    double f = finite_or(hz, 440.0);
    f = f < -limit ? -limit : f;
    return f > limit ? limit : f;
  };
  const double f_lead = limited(input.leading_hz);
  const double f_follow = limited(input.following_hz);
  const double target = wrap_turn(finite_or(settings.reset_phase, 0.0));
  double amount = finite_or(settings.soft_amount, 1.0);
  amount = amount < 0.0 ? 0.0 : (amount > 1.0 ? 1.0 : amount);

  SyncStepReport report;
  report.direction_before = state.direction;
  report.leading_before = position_of(state.leading);
  report.following_before = position_of(state.following);

  const PhaseAdvance lead = state.leading.step(f_lead, 1.0);
  report.leading_wrapped = lead.wrapped ? 1 : 0;
  report.wrap_fraction = lead.wrapped ? lead.time : 0.0;
  report.wrap_direction = lead.wrapped ? lead.direction : 0;

  bool sync = false;
  double u = 0.0;
  switch (input.trigger) {
    case SyncTrigger::LeadingWrap:
      sync = lead.wrapped;
      u = lead.time;
      break;
    case SyncTrigger::External: {
      const double t = input.trigger_fraction;
      // An external trigger outside [0, 1] or not finite is ignored.
      sync = std::isfinite(t) && !(t < 0.0) && !(t > 1.0);
      u = t;
      break;
    }
    default:
      break;
  }
  // A soft pull of amount 0 would change nothing, so the step stays a single segment. Clearing the
  // flag for free mode also keeps it out of the split's switch.
  if (settings.mode == SyncMode::Free || (settings.mode == SyncMode::Soft && amount == 0.0)) {
    sync = false;
  }

  const double step_follow = f_follow / rate;
  const std::int8_t before = state.direction;
  if (!sync) {
    state.following.step(f_follow * static_cast<double>(before), 1.0);
    report.first = {0.0, 1.0, report.following_before, step_follow * static_cast<double>(before)};
    report.second = {};
    report.segment_count = 1;
  } else {
    state.following.step(f_follow * static_cast<double>(before), u);
    const double p = wrap_turn(position_of(state.following));
    double after_sync = p;
    switch (settings.mode) {
      case SyncMode::Hard:
        state.direction = 1;
        after_sync = target;
        place(state.following, after_sync);
        break;
      case SyncMode::Reverse:
        // Only the direction flips. The stored phase is not placed again and keeps its compensated
        // words.
        state.direction = static_cast<std::int8_t>(-state.direction);
        break;
      case SyncMode::Soft:
        // Full amount takes the target itself, avoiding the rounding of position plus distance.
        after_sync = amount == 1.0 ? target : soft_sync_pull(p, target, amount).position;
        place(state.following, after_sync);
        break;
      default:
        invariant_failure("free motion does not split");
    }
    const std::int8_t after = state.direction;
    state.following.step(f_follow * static_cast<double>(after), 1.0 - u);
    report.synchronised = 1;
    report.sync_fraction = u;
    report.position_before_sync = p;
    report.position_after_sync = after_sync;
    report.first = {0.0, u, report.following_before, step_follow * static_cast<double>(before)};
    // Increments are turns per whole sample, not per segment. At 12000 Hz and 48000 samples per
    // second the increment is 0.25; a hard sync to 0 at u = 0.4 gives 0.1 turn before it and 0.15
    // after, ending at 0.15.
    report.second = {u, 1.0, after_sync, step_follow * static_cast<double>(after)};
    report.segment_count = 2;
  }
  report.direction_after = state.direction;
  report.final_direction = state.direction;
  report.leading_after = position_of(state.leading);
  report.following_after = position_of(state.following);
  return report;
}

}  // namespace synth
