#pragma once
// Exact floor division of non-negative 64-bit dividends by one divisor fixed in advance,
// without a division instruction: a shift for powers of two, otherwise a multiplication
// by the 128-bit reciprocal ceil(2^128 / d) keeping the top of the 192-bit product.
// Exact for every 64-bit dividend: the reciprocal's excess over 2^128 / d is below 1, so
// the error it adds, n x excess / 2^128, stays below 1 / d.

#include <bit>
#include <cstdint>

namespace raster {

class FloorDivider {
 public:
  // Divides by 1.
  constexpr FloorDivider() = default;
  // d = 0 is treated as 1 (an edge whose x step is 0 divides by 1). [any thread]
  constexpr explicit FloorDivider(std::uint64_t d) {
    if (d == 0) d = 1;
    divisor_ = d;
    if (std::has_single_bit(d)) {
      shift_ = static_cast<std::uint8_t>(std::countr_zero(d));
      power_of_two_ = true;
    } else {
      power_of_two_ = false;
      unsigned __int128 r = ~static_cast<unsigned __int128>(0) / d + 1;
      reciprocal_hi_ = static_cast<std::uint64_t>(r >> 64);
      reciprocal_lo_ = static_cast<std::uint64_t>(r);
    }
  }

  // floor(n / d). [any thread]
  constexpr std::uint64_t divide(std::uint64_t n) const {
    if (power_of_two_) return n >> shift_;
    unsigned __int128 low = static_cast<unsigned __int128>(n) * reciprocal_lo_;
    unsigned __int128 high = static_cast<unsigned __int128>(n) * reciprocal_hi_;
    return static_cast<std::uint64_t>((high + (low >> 64)) >> 64);
  }

  constexpr std::uint64_t divisor() const { return divisor_; }

 private:
  std::uint64_t divisor_ = 1;
  std::uint64_t reciprocal_hi_ = 0;
  std::uint64_t reciprocal_lo_ = 0;
  std::uint8_t shift_ = 0;
  bool power_of_two_ = true;
};

}  // namespace raster
