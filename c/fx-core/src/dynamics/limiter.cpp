#include "fx/limiter.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {
constexpr float kDefaultCeilingDb = -0.445528f;
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

Limiter Limiter::at_rate(float sample_rate) noexcept {
  Limiter l;
  l.sample_rate = sample_rate;
  l.ceiling = 1.0f;
  l.gain = 1.0f;
  l.envelope_coefficient = 1.0f - std::exp(-1.0f / (0.12f * sample_rate));
  return l;
}

void Limiter::configure(float ceiling_db, float release_ms, float lookahead_ms,
                        float program_percent) noexcept {
  const float db = std::clamp(finite_or(ceiling_db, kDefaultCeilingDb), -18.0f, 0.0f);
  // The default ceiling is meant to be 0.95 exactly; powf lands one ulp away.
  const float linear = db == kDefaultCeilingDb ? 0.95f : std::pow(10.0f, db / 20.0f);
  ceiling = std::clamp(linear, 0.01f, 1.0f);
  const float rel = std::clamp(finite_or(release_ms, 60.0f), 5.0f, 1000.0f);
  release = 1.0f - std::exp(-1000.0f / (rel * sample_rate));
  slow_release = 1.0f - std::exp(-1000.0f / (6.0f * rel * sample_rate));
  const float look = std::clamp(finite_or(lookahead_ms, 0.0f), 0.0f, 100.0f);
  hold_length = std::round(look * sample_rate / 1000.0f);
  hold_counter = std::min(hold_counter, hold_length);
  program = std::clamp(finite_or(program_percent, 0.0f), 0.0f, 100.0f) / 100.0f;
  if (program == 0.0f) envelope = 0.0f;
}

void Limiter::process(float& left, float& right) noexcept {
  if (!std::isfinite(left)) left = 0.0f;
  if (!std::isfinite(right)) right = 0.0f;
  const float peak = std::max(std::fabs(left), std::fabs(right));
  const float target = ceiling / std::max(ceiling, peak);
  if (program > 0.0f)
    envelope += (std::min(2.0f * (1.0f - target), 1.0f) - envelope) * envelope_coefficient;
  if (target < 1.0f && gain >= target) {
    gain = target;
    hold_counter = hold_length;
  } else if (hold_counter > 0.0f) {
    hold_counter -= 1.0f;
  } else {
    const float coefficient = release + (slow_release - release) * program * envelope;
    gain += (1.0f - gain) * coefficient;
    gain = std::min(gain, target);
    if (target == 1.0f && std::fabs(gain - 1.0f) < 0.000001f) gain = 1.0f;
  }
  left = std::clamp(left * gain, -ceiling, ceiling);
  right = std::clamp(right * gain, -ceiling, ceiling);
}

void Limiter::reset() noexcept {
  gain = 1.0f;
  envelope = 0.0f;
  hold_counter = 0.0f;
}

}  // namespace fx
