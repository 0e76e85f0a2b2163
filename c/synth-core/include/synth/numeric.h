#pragma once
// Small numeric pieces shared by the control laws: the error-free sum, a clamp
// that keeps a NaN, the bit-pattern comparison, the abort for broken internal
// invariants, and the trigger edge detector with hysteresis used by every clocked node.

#include <bit>
#include <cstdint>
#include <string_view>

#include "base/invariant.h"

namespace synth {

// Ends the process after printing `message`: only for broken internal invariants.
[[noreturn]] inline void invariant_failure(std::string_view message) noexcept {
  base::fail_invariant(message);
}

// Error-free addition: sum + error == a + b exactly.
struct TwoSum {
  double sum;
  double error;
};
inline TwoSum two_sum(double a, double b) noexcept {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Compensated (Kahan) running sum: returns sum + addend and keeps the rounding error
// of the step in `compensation` for the next one. Long running sums (envelope
// level, slew value, sequencer phase) all step through this.
inline double compensated_add(double sum, double addend, double& compensation) noexcept {
  const double y = addend - compensation;
  const double next = sum + y;
  compensation = (next - sum) - y;
  return next;
}

// Equal bit patterns: -0 differs from +0 and a NaN matches the same NaN, which is the
// equality that caches and change detectors need.
inline bool same_bits(float a, float b) noexcept {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
inline bool same_bits(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// min(max(x, lo), hi) with the lower bound first; a NaN x stays NaN.
template <typename T>
constexpr T clamp_keep_nan(T x, T lo, T hi) noexcept {
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

// A non-finite control takes its default, then it is clamped (lower bound first).
template <typename T>
constexpr T sanitize_control(T x, T fallback, T lo, T hi) noexcept {
  if (!(x - x == x - x)) x = fallback;  // NaN or infinite
  return clamp_keep_nan(x, lo, hi);
}

enum class Edge : unsigned char { None, Rising, Falling };

// One trigger input judged with a threshold and hysteresis: a low input rises at
// value >= rise_at, a high one falls below fall_below. An invalid (unconnected
// or non-finite) input is low and gives no edge.
struct HysteresisEdge {
  bool high = false;

  template <typename T>
  Edge update(bool valid, T value, T rise_at, T fall_below) noexcept {
    if (!valid || !(value - value == value - value)) {
      high = false;
      return Edge::None;
    }
    if (high) {
      if (value < fall_below) {
        high = false;
        return Edge::Falling;
      }
      return Edge::None;
    }
    if (value >= rise_at) {
      high = true;
      return Edge::Rising;
    }
    return Edge::None;
  }

  // The fixed reset threshold 0.5 without hysteresis; true on a rising edge.
  template <typename T>
  bool update_reset(bool valid, T value) noexcept {
    return update(valid, value, T(0.5), T(0.5)) == Edge::Rising;
  }
};

// An optional graph input: whether a cable is connected, and its value.
template <typename T>
struct OptionalInput {
  bool connected = false;
  T value = 0;
};

}  // namespace synth
