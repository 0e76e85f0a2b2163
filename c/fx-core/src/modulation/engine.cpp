/*
 * Mixes the input with a copy of itself whose delay is swept by a sine oscillator. process writes
 * each sample into a ring, reads it back at a fractional delay, then advances the ring position
 * and phase.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "fx/modulation_engine.h"
#include "fx/setting_rules.h"

namespace fx {

ModulationEngine::ModulationEngine(float sample_rate)
    : sample_rate_(sanitized_rate(sample_rate, 1000.0f, 384000.0f)),
      ring_(base::saturating_ceil<std::size_t>(0.024f * sample_rate_) + 3, 0.0f) {}

void ModulationEngine::set_rate(float hz) noexcept {
  lfo_rate_hz_ = sanitized(hz, 0.5f, 0.0f, 20.0f);
}

void ModulationEngine::set_depth(float ms) noexcept {
  depth_ms_ = sanitized(ms, 6.0f, 0.0f, 24.0f);
}

void ModulationEngine::set_mix(float share) noexcept {
  mix_ = sanitized(share, 0.4f, 0.0f, 1.0f);
}

void ModulationEngine::reset() noexcept {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  position_ = 0;
  phase_ = 0.0f;
}

float ModulationEngine::at_delay(std::size_t k) const noexcept {
  const std::size_t c = ring_.size();
  // Adding twice the size keeps the unsigned subtraction from wrapping.
  return ring_[(position_ + 2 * c - k) % c];
}

float ModulationEngine::process(float x) noexcept {
  if (!std::isfinite(x)) x = 0.0f;
  // The delay swings from 0 to the full depth: 6 ms at 48000 Hz sweeps 0 to 288 samples.
  const float delay = (std::sin(phase_) + 1.0f) * (depth_ms_ * sample_rate_ * 0.001f * 0.5f);
  const std::size_t n = base::saturating_cast<std::size_t>(delay);
  const float t = delay - static_cast<float>(n);
  ring_[position_] = x;  // before reading, so delay 0 is this sample
  float wet;
  // The cubic would need a sample newer than the current one here, so a straight line is used.
  if (n == 0) {
    const float y0 = x, y1 = at_delay(1);
    wet = y0 + t * (y1 - y0);
  } else {
    // Catmull-Rom between the samples at delays n and n + 1.
    const float ym1 = at_delay(n - 1), y0 = at_delay(n), y1 = at_delay(n + 1), y2 = at_delay(n + 2);
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    wet = ((c3 * t + c2) * t + c1) * t + y0;
  }
  if (++position_ == ring_.size()) position_ = 0;
  phase_ += lfo_rate_hz_ * (2.0f * std::numbers::pi_v<float>) / sample_rate_;
  // One subtraction is enough: at 20 Hz and the lowest rate, 1000, a step is a fiftieth of a turn.
  if (phase_ > 2.0f * std::numbers::pi_v<float>) phase_ -= 2.0f * std::numbers::pi_v<float>;
  return wet * mix_ + x * (1.0f - mix_);
}

}  // namespace fx
