/*
 * Keeps stereo peaks under a ceiling with one gain shared by both channels. The gain drops at once
 * when a peak needs it, holds, then recovers towards 1 at a speed blended between a fast and a
 * slow release. The setters turn settings into the coefficients that process reads for each sample
 * pair.
 */
#include "fx/limiter.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "fx/setting_rules.h"

namespace fx {

namespace {

constexpr float kDefaultCeilingDb = -0.445528f;

}  // namespace

PeakLimiter::PeakLimiter(float rate, float linear_ceiling, float release_ms) noexcept
    : sample_rate(sanitized_rate(rate, 1000.0f, 768000.0f)),
      activity_coefficient(one_pole_coefficient(0.12f * sample_rate)) {
  LimiterSettings defaults;
  configure(defaults);
  set_ceiling_and_release(linear_ceiling, release_ms);
}

void PeakLimiter::set_release(float ms) noexcept {
  fast_release = one_pole_coefficient(ms / 1000.0f * sample_rate);
  slow_release = one_pole_coefficient(6.0f * ms / 1000.0f * sample_rate);
}

void PeakLimiter::configure(LimiterSettings& s) noexcept {
  const LimiterSettings d;
  s.ceiling_db = sanitized(s.ceiling_db, d.ceiling_db, -18.0f, 0.0f);
  s.release_ms = sanitized(s.release_ms, d.release_ms, 5.0f, 1000.0f);
  s.hold_ms = sanitized(s.hold_ms, d.hold_ms, 0.0f, 100.0f);
  s.adaptive_release_percent =
      sanitized(s.adaptive_release_percent, d.adaptive_release_percent, 0.0f, 100.0f);

  // The default is meant to be 0.95 exactly; powf lands one ulp away.
  float linear = s.ceiling_db == kDefaultCeilingDb ? 0.95f : std::pow(10.0f, s.ceiling_db / 20.0f);
  if (!std::isfinite(linear)) linear = 0.95f;
  ceiling = std::clamp(linear, 0.01f, 1.0f);
  set_release(s.release_ms);
  hold_length = base::saturating_round<std::uint32_t>(s.hold_ms / 1000.0f * sample_rate);
  // Shortening the hold also cuts a countdown that is already running.
  hold_counter = std::min(hold_counter, hold_length);
  adaptive_amount = s.adaptive_release_percent * 0.01f;
  // process updates activity only while adaptive_amount is above 0, so an old value would
  // otherwise stay frozen.
  if (adaptive_amount == 0.0f) activity = 0.0f;
}

void PeakLimiter::set_ceiling_and_release(float linear_ceiling, float release_ms) noexcept {
  ceiling = sanitized(linear_ceiling, 0.95f, 0.01f, 1.0f);
  set_release(sanitized(release_ms, 60.0f, 1.0f, 5000.0f));
}

void PeakLimiter::process(float& left, float& right) noexcept {
  if (!std::isfinite(left)) left = 0.0f;
  if (!std::isfinite(right)) right = 0.0f;
  const float peak = std::max(std::fabs(left), std::fabs(right));
  // With ceiling 0.95 a peak of 1.9 gives 0.5, and a peak at or below the ceiling gives exactly 1.
  const float target = ceiling / std::max(ceiling, peak);
  if (adaptive_amount > 0.0f)
    activity += (std::min(2.0f * (1.0f - target), 1.0f) - activity) * activity_coefficient;
  // An equal target restarts the hold too; a milder one does not, because the current gain already
  // covers it.
  if (target < 1.0f && target <= gain) {
    gain = target;
    hold_counter = hold_length;
  } else if (hold_counter > 0) {
    --hold_counter;
  } else {
    const float k = fast_release + (slow_release - fast_release) * adaptive_amount * activity;
    gain = std::min(target, gain + (1.0f - gain) * k);
  }
  // The release only approaches 1 in ever smaller steps, so the last bit is snapped.
  if (target == 1.0f && gain > 0.999999f) gain = 1.0f;
  left = std::clamp(left * gain, -ceiling, ceiling);
  right = std::clamp(right * gain, -ceiling, ceiling);
}

void PeakLimiter::reset() noexcept {
  gain = 1.0f;
  activity = 0.0f;
  hold_counter = 0;
}

}  // namespace fx
