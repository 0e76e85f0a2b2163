#pragma once
// The rules every effect processor applies to its settings: a non-finite value
// takes its default and is then clamped to its range; a time constant becomes
// the per-sample coefficient of a one-pole smoother.

#include <algorithm>
#include <cmath>
#include <limits>

namespace fx {

// `value` when finite, else `fallback`, clamped to lo .. hi. [any thread]
inline float sanitized(float value, float fallback, float lo, float hi) noexcept {
  return std::clamp(std::isfinite(value) ? value : fallback, lo, hi);
}

// A construction rate in Hz: clamped to lo .. hi when finite, else 48000. [any thread]
inline float sanitized_rate(float rate, float lo,
                            float hi = std::numeric_limits<float>::infinity()) noexcept {
  return std::isfinite(rate) ? std::clamp(rate, lo, hi) : 48000.0f;
}

// 1 - exp(-1 / samples), the share of the remaining distance a one-pole
// smoother covers per sample for a time constant of `samples`; 1 (no smoothing)
// when the time constant is at most 2^-23 samples. [any thread]
inline float one_pole_coefficient(float samples) noexcept {
  return samples <= 0x1p-23f ? 1.0f : 1.0f - std::exp(-1.0f / samples);
}

}  // namespace fx
