/*
 * Shapes a block in place with the curve chosen by type, 0 to 6; other values leave it unchanged.
 * Curves 1 to 4 keep memories in state, so consecutive blocks join up, while the rest depend on
 * the current sample alone.
 */
#include "fx/saturation.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

constexpr float kE = 2.7182817f;
constexpr float kLn2 = 0.69314718f;

// ln cosh v, written so that it never overflows.
float log_cosh(float v) {
  const float a = std::fabs(v);
  // Uses cosh a = e^a (1 + e^-2a) / 2, where the remaining exponential is at most 1.
  return a + std::log(1.0f + std::exp(-2.0f * a)) - kLn2;
}

float knee_curve(float v) {
  if (v > 2.0f) return 2.0f - std::exp(2.0f - v) / kE;
  if (v < -2.0f) return std::exp(v + 2.0f) / kE - 2.0f;
  const float v3 = v * v * v;
  return v - v3 / 12.0f + v3 * v * v / 120.0f;
}

float asymmetric_exp(float u) {
  return u >= 0.0f ? 1.0f - std::exp(-2.0f * u) : std::exp(1.4f * u) - 1.0f;
}

}  // namespace

void saturate_block(std::uint8_t type, float bias, std::span<float> samples,
                    SaturationState& state) noexcept {
  switch (type) {
    case 0:
      for (float& x : samples) {
        // The cubic turns back down beyond about 2.83, so the limit keeps the curve rising; its
        // peak is about 1.85.
        const float v = std::clamp(x, -2.5f, 2.5f);
        x = v - v * v * v / 24.0f;
      }
      return;
    case 1: {
      const float offset = std::tanh(bias);
      float prev = state.previous_input;
      for (float& x : samples) {
        const float u = x + bias;
        const float d = u - prev;
        // The mean of tanh between the last two inputs, from its integral ln cosh, which reduces
        // aliasing. For tiny steps the quotient loses its precision, so tanh of the midpoint
        // stands in.
        float y = std::fabs(d) > 0.0001f ? (log_cosh(u) - log_cosh(prev)) / d
                                         : std::tanh((prev + u) / 2.0f);
        x = y - offset;
        prev = u;
      }
      state.previous_input = prev;
      return;
    }
    case 2: {
      auto& k = state.knee;
      for (float& x : samples) {
        float v = x * k.input_gain + k.input_offset;
        v *= v > 0.0f ? 0.8f : 1.2f;
        const float c = knee_curve(v);
        x = (k.previous * 0.1f + c) * k.output_gain;
        k.previous = c;
      }
      return;
    }
    case 3:
      for (float& x : samples) {
        float t = std::tanh(x);
        if (!std::isfinite(t)) t = 0.0f;
        x = std::tanh(3.2f * state.filtered.process(t)) * 0.85f;
      }
      return;
    case 4: {
      auto& s = state.slew;
      for (float& x : samples) {
        const float v = std::clamp(x, -3.0f, 3.0f) * s.drive;
        const float d = v - s.previous;
        float z;
        if (std::fabs(d) > 0.001f) {
          const float sign = d > 0.0f ? 1.0f : -1.0f;
          // The fraction stays below one half however large the step: with asymmetry 0.5 a rise
          // moves less than 0.75 and a fall less than 0.25.
          z = s.previous + (1.0f + s.asymmetry * sign) * d / (2.0f * std::fabs(d) + 1.0f);
        } else {
          z = v;
        }
        x = (std::tanh(z) * 0.9f + v * 0.1f) * 0.8f;
        s.previous = z;
      }
      return;
    }
    case 5: {
      const float offset = asymmetric_exp(bias);
      // Subtracting the curve's value at the bias maps silence to 0.
      for (float& x : samples) x = asymmetric_exp(x + bias) - offset;
      return;
    }
    case 6:
      for (float& x : samples) {
        const float v = std::clamp(x, -1.0f, 1.0f);
        // The factor 1.5 brings the peak to 1: at v = 1, (1 - 1/3) * 1.5 = 1.
        x = (v - v * v * v / 3.0f) * 1.5f;
      }
      return;
    default:
      return;
  }
}

}  // namespace fx
