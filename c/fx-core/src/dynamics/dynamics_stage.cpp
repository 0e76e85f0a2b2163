#include "fx/dynamics_stage.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {
float stage_rate(float rate) {
  if (!std::isfinite(rate)) rate = 48000.0f;
  return std::clamp(rate, 1000.0f, 768000.0f);
}
}  // namespace

DynamicsStage::DynamicsStage(float sample_rate, const DynamicsStageSettings& settings) noexcept
    : enabled_(settings.compressor_enabled) {
  const float rate = stage_rate(sample_rate);
  limiter_ = Limiter::at_rate(rate);
  limiter_.configure(-0.445528f, 60.0f, 0.0f, 0.0f);
  if (enabled_) {
    CompressorSettings s = settings.compressor;
    compressor_ = Compressor::create(rate, s);
  }
  set_limiter_ceiling_and_release(settings.ceiling, settings.release_ms);
}

void DynamicsStage::set_limiter_ceiling_and_release(float ceiling, float release_ms) noexcept {
  if (!std::isfinite(ceiling)) ceiling = 0.95f;
  limiter_.ceiling = std::clamp(ceiling, 0.01f, 1.0f);
  float release = std::isfinite(release_ms) ? release_ms : 60.0f;
  release = std::clamp(release, 1.0f, 5000.0f);
  const float rate = limiter_.sample_rate;
  limiter_.release = 1.0f - std::exp(-1000.0f / (release * rate));
  limiter_.slow_release = 1.0f - std::exp(-1000.0f / (6.0f * release * rate));
}

void DynamicsStage::update(const DynamicsStageSettings& settings) noexcept {
  CompressorSettings s = settings.compressor;
  if (settings.compressor_enabled) {
    if (enabled_)
      compressor_.update(s);
    else
      compressor_ = Compressor::create(limiter_.sample_rate, s);
  }
  enabled_ = settings.compressor_enabled;
  set_limiter_ceiling_and_release(settings.ceiling, settings.release_ms);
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
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    const float gain = compressor_.gain_for(left, right);
    left *= gain;
    right *= gain;
  }
  limiter_.process(left, right);
}

}  // namespace fx
