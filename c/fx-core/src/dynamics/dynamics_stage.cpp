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
  float ceiling = std::isfinite(settings.ceiling) ? settings.ceiling : 0.95f;
  limiter_.ceiling = std::clamp(ceiling, 0.01f, 1.0f);
  float release = std::isfinite(settings.release_ms) ? settings.release_ms : 60.0f;
  release = std::clamp(release, 1.0f, 5000.0f);
  limiter_.release = 1.0f - std::exp(-1000.0f / (release * rate));
  limiter_.slow_release = 1.0f - std::exp(-1000.0f / (6.0f * release * rate));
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
