/*
 * Turns each stereo sample pair into output by applying an optional compressor gain and then a
 * peak limiter. The limiter is built first because the compressor takes its rate from
 * limiter_.sample_rate, which the limiter has already sanitized.
 */
#include "fx/dynamics_stage.h"

#include <algorithm>
#include <cmath>

namespace fx {

DynamicsStage::DynamicsStage(float sample_rate, const DynamicsStageSettings& settings) noexcept
    : enabled_(settings.compressor_enabled),
      limiter_(sample_rate, settings.ceiling, settings.release_ms) {
  if (enabled_) {
    CompressorSettings s = settings.compressor;
    compressor_ = Compressor::create(limiter_.sample_rate, s);
  }
}

void DynamicsStage::update(const DynamicsStageSettings& settings) noexcept {
  CompressorSettings s = settings.compressor;
  if (settings.compressor_enabled) {
    // A compressor that was off is created anew, so it does not resume from the detector state
    // left when it was switched off.
    if (enabled_)
      compressor_.update(s);
    else
      compressor_ = Compressor::create(limiter_.sample_rate, s);
  }
  enabled_ = settings.compressor_enabled;
  limiter_.set_ceiling_and_release(settings.ceiling, settings.release_ms);
}

void DynamicsStage::reset_state() noexcept {
  limiter_.reset();
  if (enabled_) {
    compressor_.detector.gain_reduction_db = 0.0f;
    compressor_.detector.envelope = 0.0f;
    compressor_.detector.hold_counter = 0.0f;
  }
}

void DynamicsStage::process(float& left, float& right) noexcept {
  if (enabled_) {
    // One bad sample would otherwise reach the compressor's detector before the limiter's own
    // check.
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    const float gain = compressor_.gain_for(left, right);
    left *= gain;
    right *= gain;
  }
  limiter_.process(left, right);
}

}  // namespace fx
