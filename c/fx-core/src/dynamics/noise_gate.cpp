/*
 * Lowers the gain of a block while its peak envelope is quiet. The gate opens at one level, stays
 * open down to a lower one, and waits out a hold before the gain moves to the floor. configure
 * turns settings into levels and coefficients, and process carries envelope, gain and hold over
 * from block to block.
 */
#include "fx/noise_gate.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "fx/setting_rules.h"

namespace fx {

namespace {

// A time of 0 moves at once.
float smoothing(float ms, float rate) noexcept {
  return one_pole_coefficient(ms / 1000.0f * rate);
}

std::uint64_t samples_for(float ms, float rate) noexcept {
  return base::saturating_round<std::uint64_t>(ms / 1000.0f * rate);
}

}  // namespace

NoiseGate::NoiseGate(float sample_rate) noexcept
    : rate_(sample_rate >= 1000.0f ? sample_rate : 1000.0f) {
  GateSettings defaults;
  configure(defaults);
}

void NoiseGate::configure(GateSettings& s) noexcept {
  const GateSettings d;
  s.threshold_db = sanitized(s.threshold_db, d.threshold_db, -120.0f, 0.0f);
  s.hysteresis_db = sanitized(s.hysteresis_db, d.hysteresis_db, 0.0f, 24.0f);
  s.attack_ms = sanitized(s.attack_ms, d.attack_ms, 0.0f, 100.0f);
  s.hold_ms = sanitized(s.hold_ms, d.hold_ms, 0.0f, 2000.0f);
  s.release_ms = sanitized(s.release_ms, d.release_ms, 0.0f, 5000.0f);
  s.range_db = sanitized(s.range_db, d.range_db, 0.0f, 120.0f);
  s.detector_release_ms = sanitized(s.detector_release_ms, d.detector_release_ms, 0.1f, 500.0f);

  open_level_ = std::pow(10.0f, s.threshold_db / 20.0f);
  close_level_ = std::pow(10.0f, (s.threshold_db - s.hysteresis_db) / 20.0f);
  // The top of the range means full silence, reached by a linear fade: 100 ms at 48000 Hz is 4800
  // steps of 1/4800. A release of 0 counts as one sample, which avoids dividing by zero.
  if (s.range_db >= 120.0f) {
    floor_gain_ = 0.0f;
    fade_step_ =
        1.0f / static_cast<float>(std::max<std::uint64_t>(1, samples_for(s.release_ms, rate_)));
  } else {
    floor_gain_ = std::pow(10.0f, -s.range_db / 20.0f);
    fade_step_ = 0.0f;
  }
  hold_length_ = samples_for(s.hold_ms, rate_);
  attack_ = smoothing(s.attack_ms, rate_);
  release_ = smoothing(s.release_ms, rate_);
  // The envelope falls to 1/e, about 0.37, over the detector release time.
  decay_ = std::exp(-1.0f / (s.detector_release_ms / 1000.0f * rate_));
  settings_ = s;
}

void NoiseGate::process(std::span<float> block) noexcept {
  for (float& x : block) {
    if (!std::isfinite(x)) x = 0.0f;
    envelope_ = std::max(envelope_ * decay_, std::fabs(x));

    float target;
    // With a threshold of -40 dB and 6 dB of hysteresis, the gate opens at 0.01 and stays open
    // down to about 0.005.
    if (envelope_ >= open_level_ || (open_ && envelope_ >= close_level_)) {
      open_ = true;
      // Reloaded on each open sample, so the countdown starts after the last one.
      hold_counter_ = hold_length_;
      target = 1.0f;
    } else {
      if (envelope_ < close_level_) open_ = false;
      if (hold_counter_ > 0) {
        --hold_counter_;
        target = 1.0f;
      } else {
        target = floor_gain_;
      }
    }

    if (floor_gain_ == 0.0f && target == 0.0f) {
      // Full range: a linear fall that lands on silence after the release time.
      // The last step is taken whole, so rounding in the steps cannot leave a
      // residue that needs one more sample.
      gain_ -= fade_step_;
      if (gain_ < 0.5f * fade_step_) gain_ = 0.0f;
    } else {
      gain_ += (target - gain_) * (target > gain_ ? attack_ : release_);
    }
    x *= gain_;
  }
}

void NoiseGate::reset() noexcept {
  envelope_ = 0.0f;
  gain_ = 1.0f;
  hold_counter_ = 0;
  open_ = false;
}

}  // namespace fx
