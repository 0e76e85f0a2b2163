#pragma once
// The engine's clamp for rules that say what NaN becomes: the lower bound. std::clamp
// would answer NaN or a bound depending on argument order.

namespace nattle {

template <class T>
constexpr T clamped(T x, T lo, T hi) noexcept {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

}  // namespace nattle
