#pragma once
// Phase wrapping of the offline vocoder, without the slow library remainder.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace fx {

// std::fmod(x, y) for y > 0, to the bit. A remainder is always exact, so a
// quotient estimated with one multiplication by 1/y (off by at most one), one
// exactly representable product and a correction by one step give the library's
// value (its sign of zero included); quotients beyond 2^28 fall back to the
// library. [any thread]
inline float exact_fmod(float x, float y) noexcept {
  const double dx = x, dy = y;
  const double estimate = dx * (1.0 / dy);
  if (!(std::fabs(estimate) < 0x1p28)) return std::fmod(x, y);  // also inf and NaN
  const auto q = static_cast<double>(static_cast<std::int64_t>(estimate));  // toward zero
  double r = dx - q * dy;  // q·y has at most 52 bits: exact, and so is the difference
  if (x >= 0.0f) {
    if (r < 0.0) r += dy;
    if (r >= dy) r -= dy;
  } else {
    if (r > 0.0) r -= dy;
    if (r <= -dy) r += dy;
  }
  if (r == 0.0) return std::copysign(0.0f, x);
  return static_cast<float>(r);
}

// d wrapped into [-π, π): (d + π) mod 2π, plus 2π when negative, minus π.
inline float wrap_phase(float d) noexcept {
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  float r = exact_fmod(d + kPi, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r - kPi;
}

}  // namespace fx
