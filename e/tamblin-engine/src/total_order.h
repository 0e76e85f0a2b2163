#pragma once
// The IEEE total order of floats as an integer key (-NaN < -inf < … < -0 < +0 < …
// < +inf < +NaN), so that sorts over floats that may be NaN stay well defined.

#include <bit>
#include <cstdint>

namespace tamblin {

inline std::int32_t total_order_key(float x) noexcept {
  const auto bits = std::bit_cast<std::int32_t>(x);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace tamblin
