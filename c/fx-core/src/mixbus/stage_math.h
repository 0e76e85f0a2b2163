#pragma once
// Small rules the mix-bus stages share, written out so that a NaN takes the
// path each stage names instead of whatever an argument order gives.

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "base/invariant.h"
#include "filter/state_variable_filter.h"

namespace fx::mixbus::detail {

// N filters at `rate`, each at the primitive's construction tuning.
template <std::size_t N>
std::array<filter::StateVariableFilter, N> filters_at(float rate) noexcept {
  return [rate]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<filter::StateVariableFilter, N>{
        ((void)I, filter::StateVariableFilter(rate))...};
  }
  (std::make_index_sequence<N>{});
}

inline void check_channel(unsigned channel) noexcept {
  if (channel > 1) base::fail_invariant("mix-bus stage channel above 1");
}

// v limited to [lo, hi]; a NaN v comes back as NaN.
inline float clamp_to(float v, float lo, float hi) noexcept {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// The smaller of v and cap; a NaN v comes back as NaN.
inline float at_most(float v, float cap) noexcept {
  return v > cap ? cap : v;
}

// The larger of two levels; a NaN side loses to the other.
inline float louder(float a, float b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// One-pole smoothing coefficient of a time constant in ms at `rate` Hz.
inline float one_pole(float ms, float rate) noexcept {
  return 1.0f - std::exp(-1000.0f / (ms * rate));
}

// Rates of the view curves: 8000 .. 384000 Hz (NaN: 48000, the filters' default).
inline float view_rate(float rate) noexcept {
  if (std::isnan(rate)) return 48000.0f;
  return clamp_to(rate, 8000.0f, 384000.0f);
}

// A view frequency limited to [0, 0.499 rate] (NaN: 0).
inline double view_frequency(float f, double rate) noexcept {
  if (!(f > 0.0f)) return 0.0;
  return f > 0.499 * rate ? 0.499 * rate : double(f);
}

}  // namespace fx::mixbus::detail
