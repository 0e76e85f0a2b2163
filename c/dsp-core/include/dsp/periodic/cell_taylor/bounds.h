#pragma once
// Certified operations on one cell: its enclosure over a phase interval, its re-expansion
// about a phase interval, q^24 for the Taylor remainder at a trial radius with the small
// cache that keeps it per power-of-two radius, and the storage layout of enclosure rows.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "dsp/enclosure.h"
#include "dsp/memory/resources.h"
#include "dsp/periodic/table.h"

namespace dsp {

// Contains p(u) for every u in x: Horner's rule in interval arithmetic with every product
// and sum stepped outward (no exact-zero short cuts, so even [0, 0] widens once). Never
// fails; NaN or infinite inputs give wide or whole-line results. [any thread]
Enclosure cell_polynomial_enclosure(const CellPolynomial& cell, Enclosure x) noexcept;

// S0..S7 with p(xi + s) = sum Sj s^j for every xi in x (Sj holds p^(j)(xi) / j!). Absent
// for a non-finite coefficient or bound, x outside [0, 1], or a non-finite result.
// [any thread]
std::optional<std::array<Enclosure, 8>> cell_taylor_shift(const CellPolynomial& cell,
                                                          Enclosure x) noexcept;

// A row of n enclosures: its count and byte size.
struct EnclosureRowLayout {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const EnclosureRowLayout&, const EnclosureRowLayout&) = default;
};

// {n, 16 n} for 1 <= n <= 2047, else InvalidShape. [any thread]
std::expected<EnclosureRowLayout, StorageLayoutError> enclosure_row_layout(
    std::uint64_t n) noexcept;

// x^24 as 24 successive outward-rounded products from [1, 1], never by squaring, so an x
// that straddles zero gives a power that straddles zero. [0, 0] for an exactly zero x,
// the whole line for a NaN bound. [any thread]
Enclosure tail_power(Enclosure x) noexcept;

// The powers (a / 2^e)^24, e = 0..30, for the first half-width a it is used with. Owned by
// one caller and passed by exclusive reference; nothing is ever evicted or changed.
struct TailPowerCache {
  static constexpr int kRadii = 31;

  struct Entry {
    std::uint32_t filled = 0;
    Enclosure power;
  };

  std::uint32_t keyed = 0;
  double key = 0.0;
  std::array<Entry, kRadii> entries{};

  // Stores tail_power(q) into an entry that is not yet filled and returns it; an entry
  // already filled is a broken invariant and aborts.
  static const Enclosure& fill_entry(Entry& entry, Enclosure q) noexcept;
};

// tail_power(q) for q enclosing a / r, read through the cache when it is usable: a cache
// is given, a is positive and finite, r is 2^e with 0 <= e <= 30, and a < r. The first
// usable call keys the cache to a; a later half-width (compared bit for bit) computes the
// power directly and leaves the cache as it was. [owner's thread]
Enclosure tail_power_at_radius(TailPowerCache* cache, double a, double r, Enclosure q) noexcept;

// The certified tail of a cell integrand f(t) = P(Q(t)) R1(t) ... Rm(t) expanded about the
// cell's centre: bound >= sum_{n >= 24} |f_n| a^n for every choice of coefficients inside
// their enclosures, so |f(t) - T23(t)| <= bound for |t| <= a.
struct CellTaylorBound {
  std::optional<double> bound;    // absent: rejected input, or no radius certified a bound
  std::uint32_t radii_tried = 0;  // radii evaluated (0 when rejected or exact)
  friend bool operator==(const CellTaylorBound&, const CellTaylorBound&) = default;
};

using TaylorFactor = std::array<Enclosure, 20>;

// The bound for P (8 coefficients), Q (20, Q0 the exact zero), 1 to 3 factors and the
// half-width a in (0, 2^30): the smallest of M(r) q^24 / (1 - q), q = a / r, over up to five
// radii found by a doubling search; exactly 0 when f is a polynomial of degree <= 23 or a
// factor of it is zero. Anything else is rejected. The cache only saves work: results are
// the same bits with and without it. Allocates nothing. [owner's thread]
CellTaylorBound cell_taylor_bound(const std::array<Enclosure, 8>& p, const TaylorFactor& q,
                                  std::span<const TaylorFactor> factors, double a,
                                  TailPowerCache* cache) noexcept;
CellTaylorBound cell_taylor_bound_cached(const std::array<Enclosure, 8>& p, const TaylorFactor& q,
                                         std::span<const TaylorFactor> factors, double a,
                                         TailPowerCache& cache) noexcept;
CellTaylorBound cell_taylor_bound_uncached(const std::array<Enclosure, 8>& p, const TaylorFactor& q,
                                           std::span<const TaylorFactor> factors,
                                           double a) noexcept;

}  // namespace dsp
