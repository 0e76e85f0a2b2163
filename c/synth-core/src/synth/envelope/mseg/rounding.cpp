/*
 * Turns a pair scaled by 2^512 back into one double with a chosen rule for ties, sending
 * magnitudes up to the smallest normal number, and NaN, through whole units of the smallest
 * subnormal.
 */
#include <bit>
#include <cmath>
#include <cstdint>

#include "double_double.h"
#include "synth/scaled_double_double.h"

namespace synth {

double double_double_to_binary64(double hi, double lo, TieMode tie) noexcept {
  const dd::Value s = dd::two_sum(hi, lo);
  if (!(std::fabs(s.hi) > 0x1p-510)) return round_scaled_to_subnormal(hi, lo, tie);
  double chosen = s.hi;
  if (tie != 0 && s.lo != 0.0 && std::isfinite(s.hi)) {
    // A halfway value: the remainder is exactly half the gap to the neighbour on its side.
    const double neighbour = std::nextafter(s.hi, s.lo > 0.0 ? INFINITY : -INFINITY);
    if (2.0 * s.lo == neighbour - s.hi) {
      chosen = tie > 0 ? std::fmax(s.hi, neighbour) : std::fmin(s.hi, neighbour);
    }
  }
  return chosen * 0x1p-512;
}

double round_scaled_to_subnormal(double hi, double lo, TieMode tie) noexcept {
  // 2^512 times 2^562 is 2^1074, so h counts units of the smallest subnormal, 2^-1074.
  const double h = hi * 0x1p562;
  const double l = lo * 0x1p562;
  const bool input_negative = hi != 0.0 ? std::signbit(hi) : std::signbit(lo);
  double n = std::floor(h);
  // The fraction h - n is exact below 2^52; with l it is formed exactly as a pair.
  dd::Value fraction = dd::two_sum(h - n, l);
  if (std::isfinite(n)) {
    while (dd::sign(fraction) < 0) {
      n -= 1.0;
      fraction = dd::add(fraction, dd::Value{1.0, 0.0});
    }
    while (dd::sign(dd::sub(fraction, dd::Value{1.0, 0.0})) >= 0) {
      n += 1.0;
      fraction = dd::sub(fraction, dd::Value{1.0, 0.0});
    }
    const int half = dd::sign(dd::sub(fraction, dd::Value{0.5, 0.0}));
    if (half > 0) {
      n += 1.0;
    } else if (half == 0) {
      // 2.5 units become 3 for a positive tie, 2 for a negative one, and 2 for tie 0, which picks
      // the even count.
      if (tie > 0 || (tie == 0 && std::fmod(n, 2.0) != 0.0)) n += 1.0;
    }
  }
  const bool negative = n < 0.0 || (n == 0.0 && input_negative);
  const double magnitude = std::fabs(n);
  // The count of units is itself the bit pattern: 2^52 units are the smallest normal number. A NaN
  // count gives all ones, which is again a NaN.
  const std::uint64_t bits =
      !(magnitude < 0x1p64) ? UINT64_MAX : static_cast<std::uint64_t>(magnitude);
  return std::bit_cast<double>((negative ? (std::uint64_t{1} << 63) : 0u) | bits);
}

}  // namespace synth
