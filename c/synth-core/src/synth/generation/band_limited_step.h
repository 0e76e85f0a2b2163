#pragma once
// The band-limited oscillator's per-sample steps as inline functions, so that callers
// that step many oscillators of one waveform (the unison voice) can pick the waveform
// once and let the compiler inline the rest. `BandLimitedOscillator`'s own members call
// these same functions: one definition of the arithmetic, whoever runs it.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "synth/generation.h"
#include "synth/numeric.h"

namespace synth::band_limited {

inline float polyblep(float t, float dt) noexcept {
  if (dt > t) {
    const float x = t / dt;
    return 2.0f * x - x * x - 1.0f;
  }
  if (t > 1.0f - dt) {
    const float x = (t - 1.0f) / dt;
    return x * x + 2.0f * x + 1.0f;
  }
  return 0.0f;
}

inline float leak_for(float rate, float inc) noexcept {
  const float quarter = 0.25f * inc;
  const float first = 1.0f / (0.15f * rate);
  return 1.0f - (std::isnan(quarter) ? first : std::max(first, quarter));
}

inline void set_frequency(BandLimitedOscillator& o, float hz) noexcept {
  const float limit = 0.45f * o.sample_rate;
  if (!(o.sample_rate > 0.0f) || !std::isfinite(o.sample_rate)) {
    invariant_failure("min > max, or either was NaN");
  }
  float f = std::isfinite(hz) ? hz : 440.0f;
  f = std::clamp(f, 0.0f, limit);
  o.increment = f / o.sample_rate;
  o.leak = leak_for(o.sample_rate, o.increment);
}

// One sample of waveform W, whatever `o.waveform` says.
template <Waveform W>
inline float sample(BandLimitedOscillator& o) noexcept {
  const float p = o.phase;
  const float dt = o.increment;
  float value = 0.0f;
  const auto square = [p, dt](float width) {
    float q = p - width;
    if (q < 0.0f) q += 1.0f;
    return (p < width ? 1.0f : -1.0f) + polyblep(p, dt) - polyblep(q, dt);
  };
  if constexpr (W == Waveform::Sine) {
    value = std::sin(2.0f * std::numbers::pi_v<float> * p);
  } else if constexpr (W == Waveform::Pulse) {
    value = square(o.pulse_width);
  } else if constexpr (W == Waveform::Triangle) {
    o.triangle_state =
        std::clamp(4.0f * dt * square(0.5f) + o.leak * o.triangle_state, -2.0f, 2.0f);
    value = o.triangle_state;
  } else {
    value = 2.0f * p - 1.0f - polyblep(p, dt);
  }
  o.phase = p + dt;
  if (o.phase >= 1.0f) o.phase -= 1.0f;
  return std::clamp(value, -1.0f, 1.0f);
}

// Calls `f` with the waveform as a compile-time constant; a value outside the four plays
// as a saw, as the oscillator does.
template <typename F>
inline decltype(auto) with_waveform(Waveform w, F&& f) {
  switch (w) {
    case Waveform::Sine:
      return f(std::integral_constant<Waveform, Waveform::Sine>{});
    case Waveform::Pulse:
      return f(std::integral_constant<Waveform, Waveform::Pulse>{});
    case Waveform::Triangle:
      return f(std::integral_constant<Waveform, Waveform::Triangle>{});
    case Waveform::Saw:
    default:
      return f(std::integral_constant<Waveform, Waveform::Saw>{});
  }
}

}  // namespace synth::band_limited
