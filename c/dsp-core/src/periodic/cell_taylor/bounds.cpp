/*
 * Bounds a degree-7 cell polynomial and its Taylor coefficients over an interval of x, sizes rows
 * of enclosures, and raises an enclosure to the 24th power. The shift and the layout report bad
 * input through their return type, while the power widens to the whole line on NaN. Powers can be
 * kept in a caller's cache, which serves one value of a and has an entry per power-of-two radius.
 */
#include "dsp/periodic/cell_taylor/bounds.h"

#include <bit>
#include <limits>

namespace dsp {

Enclosure cell_polynomial_enclosure(const CellPolynomial& cell, Enclosure x) noexcept {
  Enclosure acc = Enclosure::point(cell.c[7]);
  for (int k = 6; k >= 0; --k) {
    acc = Enclosure::add(Enclosure::mul(x, acc),
                         Enclosure::point(cell.c[static_cast<std::size_t>(k)]));
  }
  return acc;
}

// Repeated Horner steps in (x + u) leave in s[j] an enclosure of the j-th derivative at x divided
// by j!.
std::optional<std::array<Enclosure, 8>> cell_taylor_shift(const CellPolynomial& cell,
                                                          Enclosure x) noexcept {
  for (const double c : cell.c) {
    if (c - c != 0.0) return std::nullopt;
  }
  if (x.lower - x.lower != 0.0 || x.upper - x.upper != 0.0) return std::nullopt;
  if (!(x.lower >= 0.0) || !(x.upper <= 1.0)) return std::nullopt;
  std::array<Enclosure, 8> s{};
  s[0] = Enclosure::point(cell.c[7]);
  const bool zero_x = x.is_exact_zero();
  for (std::size_t i = 0; i < 7; ++i) {
    const Enclosure ck = Enclosure::point(cell.c[6 - i]);
    if (zero_x) {
      // With x exactly zero the coefficients just move up a place, and s[j] ends as c[j] without
      // rounding.
      for (std::size_t j = i + 1; j >= 1; --j) s[j] = s[j - 1];
      s[0] = ck;
      continue;
    }
    // Runs downward because s[j] needs the value s[j - 1] had before this round.
    for (std::size_t j = i + 1; j >= 1; --j) {
      s[j] = Enclosure::sparse_add(s[j - 1], Enclosure::sparse_mul(x, s[j]));
    }
    s[0] = Enclosure::sparse_add(ck, Enclosure::sparse_mul(x, s[0]));
  }
  for (const Enclosure& e : s) {
    if (e.lower - e.lower != 0.0 || e.upper - e.upper != 0.0) return std::nullopt;
  }
  return s;
}

std::expected<EnclosureRowLayout, StorageLayoutError> enclosure_row_layout(
    std::uint64_t n) noexcept {
  // n = 0 wraps to the largest value and fails too, so 1 to 2047 pass.
  if (n - 1 > 2046) return std::unexpected(StorageLayoutError::InvalidShape);
  return EnclosureRowLayout{n, n * 16};
}

Enclosure tail_power(Enclosure x) noexcept {
  if (x.is_exact_zero()) return {0.0, 0.0};
  if (x.lower != x.lower || x.upper != x.upper) return Enclosure::whole();
  Enclosure acc{1.0, 1.0};
  // Interval products ignore that the factors are equal, so an x with zero in its interior gets a
  // negative lower bound despite the even power.
  for (int i = 0; i < 24; ++i) acc = Enclosure::sparse_mul(acc, x);
  return acc;
}

const Enclosure& TailPowerCache::fill_entry(Entry& entry, Enclosure q) noexcept {
  const Enclosure power = tail_power(q);
  if (entry.filled == 1) invariant_failure("a tail power entry is filled once");
  entry.power = power;
  entry.filled = 1;
  return entry.power;
}

namespace {

// The exponent e of r = 2^e with 0 <= e <= 30, or -1 for any other r.
int radius_exponent(double r) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(r);
  // A power of two has no fraction bits: 4.0 has exponent field 1025, giving 2. Zero and infinity
  // pass this test but fail the range check.
  if ((bits & 0x000FFFFFFFFFFFFFull) != 0 || (bits >> 63) != 0) return -1;
  const int e = static_cast<int>(bits >> 52) - 1023;
  return e >= 0 && e < TailPowerCache::kRadii ? e : -1;
}

}  // namespace

// A hit returns the stored power without looking at q, so q must be fixed by a and r.
Enclosure tail_power_at_radius(TailPowerCache* cache, double a, double r, Enclosure q) noexcept {
  const int e = radius_exponent(r);
  const bool usable =
      cache != nullptr && a > 0.0 && a < std::numeric_limits<double>::infinity() && e >= 0 && a < r;
  if (!usable) return tail_power(q);
  if (cache->keyed != 1) {
    cache->keyed = 1;
    cache->key = a;
  } else if (std::bit_cast<std::uint64_t>(cache->key) != std::bit_cast<std::uint64_t>(a)) {
    // The first a keeps the cache; the power for another is computed and not stored.
    return tail_power(q);
  }
  TailPowerCache::Entry& entry = cache->entries[static_cast<std::size_t>(e)];
  if (entry.filled == 1) return entry.power;
  return TailPowerCache::fill_entry(entry, q);
}

}  // namespace dsp
