/*
 * Delays a signal through a ring buffer with feedback and a dry/wet mix. The delay is given with
 * each sample, rounded to whole samples and limited to the buffer.
 */
#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "fx/delay_line.h"
#include "fx/setting_rules.h"

namespace fx {

// The extra slot lets the longest delay be read before its sample is overwritten: 500 ms at 48000
// Hz needs 24001 slots.
DelayLine::DelayLine(float max_delay_ms, float sample_rate)
    : sample_rate_(sanitized_rate(sample_rate, 1000.0f, 768000.0f)),
      ring_(base::saturating_ceil<std::size_t>(sanitized(max_delay_ms, 0.0f, 0.0f, 60000.0f) *
                                               sample_rate_ / 1000.0f) +
                1,
            0.0f) {}

// A non-finite value keeps the current setting.
void DelayLine::set_feedback(float value) noexcept {
  if (std::isfinite(value)) feedback_ = std::clamp(value, 0.0f, 0.99f);
}

void DelayLine::set_mix(float share) noexcept {
  if (std::isfinite(share)) mix_ = std::clamp(share, 0.0f, 1.0f);
}

void DelayLine::reset() noexcept {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  position_ = 0;
}

float DelayLine::process(float x, float delay_ms) noexcept {
  if (!std::isfinite(x)) x = 0.0f;
  if (!std::isfinite(delay_ms) || delay_ms < 0.0f) delay_ms = 0.0f;
  const std::size_t c = ring_.size();
  const std::size_t d =
      std::min(c - 1, base::saturating_round<std::size_t>(delay_ms * sample_rate_ / 1000.0f));
  // The slot at position_ still holds the oldest sample, so a zero delay returns the input itself,
  // without feedback or mix.
  if (d == 0) {
    ring_[position_] = x;
    if (++position_ == c) position_ = 0;
    return x;
  }
  const float s = ring_[(position_ + c - d) % c];
  ring_[position_] = feedback_ * s + x;
  if (++position_ == c) position_ = 0;
  return s * mix_ + x * (1.0f - mix_);
}

}  // namespace fx
