#pragma once
// A certified upper bound of the Taylor tail beyond degree n of
//   f(t) = c x Q_1(t) x ... x Q_b(t) x u(2 pi d p(t))
// on the disc |t| <= h, where u is an oscillation bounded by e^|Im phase| at complex points.
// Cauchy's estimate: with |f| <= M on |t| = R > h, the tail is at most M rho^n / (1 - rho),
// rho = h / R. A doubling search in plain binary64 picks the radii; at most six are then
// evaluated in enclosure arithmetic and the smallest certified bound is kept.
//
// Nothing allocates. The caches only save work: every path answers the same bits.

#include <array>
#include <cstdint>
#include <span>

#include "dsp/cauchy/cache.h"
#include "dsp/enclosure.h"
#include "dsp/periodic/cell_taylor/bounds.h"

namespace dsp {

// The answer of a tail bound; `bound` means nothing unless `certified`. The trivial cases
// (the tail is exactly zero) answer (true, 0).
struct CauchyTailBound {
  bool certified = false;
  double bound = 0.0;
  friend bool operator==(const CauchyTailBound&, const CauchyTailBound&) = default;
};

// The amplitude factors Q_1 .. Q_b, each a series of coefficient enclosures (Q_j,k
// multiplies t^k).
using CauchyFactors = std::span<const std::span<const Enclosure>>;

inline constexpr std::size_t kCauchyTerms = 20;   // longest phase or factor series
inline constexpr std::size_t kCauchyFactors = 3;  // most amplitude factors
using CauchyMagnitudes = std::array<double, kCauchyTerms>;
using CauchyFactorMagnitudes = std::array<CauchyMagnitudes, kCauchyFactors>;

// What one bound computation reads and fills besides its operands. Both caches belong to
// the caller's thread.
struct CauchyContext {
  CauchyPhasePlan* series_cache = nullptr;  // the phase series' magnitudes, majorants, sums
  std::uint64_t exp_key = 0;                // the harmonic number: keys the exponential bounds
  std::uint32_t order = 0;                  // n, 1..64
  TailPowerCache* power_cache = nullptr;    // rho^24 for R = 2^0 .. 2^30 at one h
};

// The plain entry: phase p (1..20 coefficients), 1..3 factors of 1..20 coefficients,
// amplitude c >= 0, harmonic number d <= 2^53, radius h >= 0 and order n in 1..64. Any
// other input answers not certified. [any thread]
CauchyTailBound cauchy_tail_bound(std::span<const Enclosure> p, CauchyFactors factors, double c,
                                  std::uint64_t d, double h, std::uint32_t n) noexcept;

// The same, reading rho^24 through `powers` for power-of-two radii; a call with another h
// than the cache holds empties it first. [owner's thread]
CauchyTailBound cauchy_tail_bound_powers(std::span<const Enclosure> p, CauchyFactors factors,
                                         double c, std::uint64_t d, double h, std::uint32_t n,
                                         TailPowerCache& powers) noexcept;

// The same for the 20-coefficient phase series the plan was made for, taking magnitudes,
// majorants, search sums and exponential bounds through the plan (keyed by d) and, when
// given, rho^24 through `powers`. [owner's thread]
CauchyTailBound cauchy_tail_bound_cached(CauchyPhasePlan& series_cache, CauchyFactors factors,
                                         double c, std::uint64_t d, double h, std::uint32_t n,
                                         TailPowerCache* powers) noexcept;

// Validation, the trivial cases, the radius search and the certified evaluations at up to
// six candidate radii (each radius once), all of them tried. [owner's thread]
CauchyTailBound cauchy_radius_search(std::span<const Enclosure> p, CauchyFactors factors, double c,
                                     std::uint64_t d, double h, CauchyContext& context) noexcept;

// The certified bound at one radius R from the phase magnitudes q, the factor magnitudes m
// (b rows used), c and w = 2 pi d: c Q(R) e^(w P(R)) rho^n / (1 - rho), rounded up; not
// certified when R <= h, rho is not below 1, the exponential argument is out of range or
// the bound is not a finite number >= 0. [owner's thread]
CauchyTailBound cauchy_bound_at_radius(const CauchyMagnitudes& q, const CauchyFactorMagnitudes& m,
                                       std::size_t b, double c, Enclosure w, double h, double r,
                                       CauchyContext& context) noexcept;

// The magnitude of each of the first min(count, 20) coefficients, zero after them.
// [any thread]
CauchyMagnitudes series_magnitudes(std::span<const Enclosure> p) noexcept;

// series_magnitudes of each factor in order (at most three), zero rows for absent ones.
// [any thread]
CauchyFactorMagnitudes factor_magnitudes(CauchyFactors factors) noexcept;

}  // namespace dsp
