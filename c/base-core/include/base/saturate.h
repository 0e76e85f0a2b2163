#pragma once
// Saturating float-to-integer conversions. A plain C++ cast of NaN or of a value
// outside the target range is undefined behaviour; these define it: NaN becomes 0
// and out-of-range values clamp to the nearest representable bound.

#include <cmath>
#include <concepts>
#include <limits>

namespace base {

// Truncates toward zero, then saturates. NaN -> 0.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float value) noexcept {
  using L = std::numeric_limits<Int>;
  if (value != value) return 0;
  // The bounds as Float: max() may round up (2^63-1 -> 2^63), so compare with >=.
  constexpr Float lo = static_cast<Float>(L::min());
  constexpr Float hi = static_cast<Float>(L::max());
  if (value <= lo) return L::min();
  if (value >= hi) return L::max();
  return static_cast<Int>(value);
}

// Floor, then saturate. NaN -> 0.
template <std::integral Int, std::floating_point Float>
Int saturating_floor(Float value) noexcept {
  return saturating_cast<Int>(std::floor(value));
}

// Ceiling, then saturate. NaN -> 0.
template <std::integral Int, std::floating_point Float>
Int saturating_ceil(Float value) noexcept {
  return saturating_cast<Int>(std::ceil(value));
}

// Round half away from zero, then saturate. NaN -> 0.
template <std::integral Int, std::floating_point Float>
Int saturating_round(Float value) noexcept {
  return saturating_cast<Int>(std::round(value));
}

// Saturating unsigned arithmetic on frame counts and positions.
template <std::unsigned_integral U>
constexpr U saturating_add(U a, U b) noexcept {
  U r = a + b;
  return r < a ? std::numeric_limits<U>::max() : r;
}

template <std::unsigned_integral U>
constexpr U saturating_sub(U a, U b) noexcept {
  return a > b ? a - b : U{0};
}

template <std::unsigned_integral U>
constexpr U saturating_mul(U a, U b) noexcept {
  U r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<U>::max() : r;
}

}  // namespace base
