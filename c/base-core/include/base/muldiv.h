#pragma once
// Exact scaling of 64-bit positions by a ratio of 64-bit counts: the product is
// formed in 128 bits so that position * numerator never overflows, then divided.

#include <cstdint>
#include <optional>

namespace base {

// floor(a * b / c). Nothing when c is 0 or the quotient does not fit 64 bits.
constexpr std::optional<std::uint64_t> mul_div_floor(std::uint64_t a, std::uint64_t b,
                                                     std::uint64_t c) noexcept {
  if (c == 0) return std::nullopt;
  unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
  if (q > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

// ceil(a * b / c). Nothing when c is 0 or the quotient does not fit 64 bits.
constexpr std::optional<std::uint64_t> mul_div_ceil(std::uint64_t a, std::uint64_t b,
                                                    std::uint64_t c) noexcept {
  if (c == 0) return std::nullopt;
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  unsigned __int128 q = p / c + (p % c != 0 ? 1 : 0);
  if (q > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

// floor((a * b + floor(c / 2)) / c): the quotient rounded half up. Nothing when c is
// 0 or the quotient does not fit 64 bits.
constexpr std::optional<std::uint64_t> mul_div_half_up(std::uint64_t a, std::uint64_t b,
                                                       std::uint64_t c) noexcept {
  if (c == 0) return std::nullopt;
  unsigned __int128 q = (static_cast<unsigned __int128>(a) * b + c / 2) / c;
  if (q > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

// floor(a * b / c) saturated at UINT64_MAX (c == 0 also saturates).
constexpr std::uint64_t mul_div_floor_saturating(std::uint64_t a, std::uint64_t b,
                                                 std::uint64_t c) noexcept {
  auto r = mul_div_floor(a, b, c);
  return r ? *r : UINT64_MAX;
}

}  // namespace base
