/*
 * Bounds what a Taylor series leaves out from order 24 on, for p(q(x)) times one to three factor
 * series at distance a from the centre. Coefficient enclosures are turned into magnitudes, so
 * their value M(r) at a radius r > a limits coefficient k by M(r) / r^k, and the tail sums as a
 * geometric series in a / r. Plain floating point only picks which radii to try; each bound itself
 * is computed in enclosures. The smallest bound found is returned, and it stays unset when the
 * input is rejected or no radius works.
 */
#include <algorithm>
#include <cmath>

#include "dsp/periodic/cell_taylor/bounds.h"

namespace dsp {

namespace {

constexpr double kRadiusCap = 1073741824.0;  // 2^30
constexpr int kTailOrder = 24;
constexpr std::size_t kMaxFactors = 3;

// An infinity or a NaN minus itself is NaN, so the comparison fails for both.
bool finite(double v) noexcept {
  return v - v == 0.0;
}

template <std::size_t N>
bool finite(const std::array<Enclosure, N>& e) noexcept {
  return std::all_of(e.begin(), e.end(),
                     [](const Enclosure& x) { return finite(x.lower) && finite(x.upper); });
}

template <std::size_t N>
bool all_zero(const std::array<Enclosure, N>& e) noexcept {
  return std::all_of(e.begin(), e.end(), [](const Enclosure& x) { return x.is_exact_zero(); });
}

// The largest k >= 1 with a coefficient that is not the exact zero; 0 when none.
template <std::size_t N>
std::size_t degree(const std::array<Enclosure, N>& e) noexcept {
  // Stopping at 1 leaves the constant term out and keeps the unsigned index from wrapping below
  // zero.
  for (std::size_t k = N - 1; k >= 1; --k) {
    if (!e[k].is_exact_zero()) return k;
  }
  return 0;
}

// m(r) and m'(r) by Horner's rule in plain binary64.
template <std::size_t N>
std::pair<double, double> value_and_slope(const std::array<double, N>& m, double r) noexcept {
  double value = 0.0, slope = 0.0;
  for (std::size_t k = N; k-- > 0;) {
    // The slope must be updated first because it needs the value from the previous step. For m =
    // {1, 2, 3} and r = 2 the pairs (value, slope) run (3, 0), (8, 3), (17, 14).
    slope = slope * r + value;
    value = value * r + m[k];
  }
  return {value, slope};
}

// Sum m_k r^k in enclosures: the point r scales outward, the coefficients add with the
// exact-zero short cuts.
Enclosure majorant_at(const std::array<double, 20>& m, double r) noexcept {
  Enclosure acc{0.0, 0.0};
  for (std::size_t k = 20; k-- > 0;) {
    acc = Enclosure::sparse_add(Enclosure::sparse_scale(acc, r), Enclosure::point(m[k]));
  }
  return acc;
}

struct Majorants {
  std::array<double, 8> p;
  std::array<double, 20> q;
  std::array<std::array<double, 20>, kMaxFactors> r;
  std::size_t factors;
};

struct Growth {
  double y, outer;
  double index;
};

// The growth index r f~'(r) / f~(r) that steers the radius search (no rounding control).
Growth growth_at(const Majorants& m, double r) noexcept {
  const auto [y, qs] = value_and_slope(m.q, r);
  const auto [outer, ps] = value_and_slope(m.p, y);
  double g = 0.0;
  // Chain rule: the index of p(q(r)) is the index of q at r times the index of p at y. A zero y or
  // outer value adds nothing instead of dividing by zero.
  if (y > 0.0 && outer > 0.0) g = (r * qs / y) * (y * ps / outer);
  for (std::size_t j = 0; j < m.factors; ++j) {
    const auto [rv, rs] = value_and_slope(m.r[j], r);
    if (rv > 0.0) g += r * rs / rv;
  }
  return {y, outer, g};
}

// M(r) q^24 / (1 - q) at one radius; absent when it cannot be certified there.
std::optional<double> tail_bound_at_radius(const Majorants& m, double a, double r,
                                           TailPowerCache* cache) noexcept {
  const double ratio = a / r;
  const Enclosure q =
      (r == 0.0 || ratio != ratio) ? Enclosure::whole() : Enclosure::round_outward(ratio, ratio);
  // The geometric sum needs a ratio below 1, so a radius that is not clearly larger than a gives
  // no bound. The whole line chosen for a NaN ratio ends here too.
  if (!finite(q.lower) || !finite(q.upper) || q.upper >= 1.0) return std::nullopt;
  // Subtracting from 1 swaps the ends, and one step outward on each covers the rounding of the
  // subtraction.
  const Enclosure k{next_down(1.0 - q.upper), next_up(1.0 - q.lower)};
  if (k.lower <= 0.0) return std::nullopt;
  const Enclosure t = tail_power_at_radius(cache, a, r, q);

  const Enclosure mq = majorant_at(m.q, r);
  Enclosure mp;
  // With q exactly zero, p(q) is p[0] alone, so the higher coefficients cannot widen the result.
  if (mq.is_exact_zero()) {
    mp = Enclosure::point(m.p[0]);
  } else {
    mp = Enclosure::point(m.p[7]);
    for (std::size_t j = 7; j-- > 0;) {
      mp = Enclosure::sparse_add(Enclosure::sparse_mul(mp, mq), Enclosure::point(m.p[j]));
    }
  }
  Enclosure mr = majorant_at(m.r[0], r);
  for (std::size_t j = 1; j < m.factors; ++j)
    mr = Enclosure::sparse_mul(mr, majorant_at(m.r[j], r));

  const Enclosure w = Enclosure::div(t, k);
  const Enclosure f = Enclosure::sparse_mul(Enclosure::sparse_mul(mp, w), mr);
  const bool ok = finite(mq.lower) && finite(mq.upper) && finite(mp.lower) && finite(mp.upper) &&
                  finite(mr.lower) && finite(mr.upper) && finite(f.lower) && finite(f.upper) &&
                  !(f.upper < 0.0);
  if (!ok) return std::nullopt;
  return f.upper;
}

}  // namespace

CellTaylorBound cell_taylor_bound(const std::array<Enclosure, 8>& p, const TaylorFactor& q,
                                  std::span<const TaylorFactor> factors, double a,
                                  TailPowerCache* cache) noexcept {
  CellTaylorBound result;
  const std::size_t count = factors.size();
  if (!finite(p) || !finite(q) || count < 1 || count > kMaxFactors || !q[0].is_exact_zero() ||
      !std::all_of(factors.begin(), factors.end(),
                   [](const TaylorFactor& r) { return finite(r); }) ||
      !(a > 0.0) || !finite(a)) {
    return result;
  }
  std::size_t total = degree(p) * degree(q);
  bool zero_factor = false;
  for (const TaylorFactor& r : factors) {
    total += degree(r);
    zero_factor = zero_factor || all_zero(r);
  }
  // The product is then a polynomial of degree at most 23 or exactly zero, so nothing is left in
  // the tail. Degrees 7 for p, 3 for q and 2 for one factor give 21 + 2 = 23 and the bound 0; a
  // factor of degree 3 gives 24 and needs the radius search.
  if (all_zero(p) || zero_factor || total <= kTailOrder - 1) {
    result.bound = 0.0;
    return result;
  }

  Majorants m;
  m.p = Enclosure::coefficient_magnitudes(p);
  m.q = Enclosure::coefficient_magnitudes(q);
  m.factors = count;
  for (std::size_t j = 0; j < count; ++j) m.r[j] = Enclosure::coefficient_magnitudes(factors[j]);

  // Tested after the zero case, so a low-degree product still gets its bound of 0 for a huge a. It
  // also guarantees that the doubling below ends.
  if (a >= kRadiusCap) return result;
  double r0 = 1.0;
  // The first radius is a power of two strictly above a and at least 1: a = 0.5 gives 1, a = 3
  // gives 4, a = 4 gives 8.
  if (a >= 1.0) {
    r0 = 2.0;
    while (!(r0 > a)) r0 *= 2.0;
  }

  double rho = r0;
  // M(r) (a / r)^24 falls while the growth index of M is below 24 and rises above it, so rho
  // doubles up to the last radius before that turn. An overflow or NaN in the estimate also stops
  // the search.
  while (rho < kRadiusCap) {
    const double r = 2.0 * rho;
    const Growth g = growth_at(m, r);
    if (!finite(g.y) || !finite(g.outer) || !finite(g.index) || g.index > kTailOrder) break;
    rho = r;
  }

  const double candidates[] = {r0, std::max(r0, rho / 2.0), rho, std::min(2.0 * rho, kRadiusCap),
                               std::min(4.0 * rho, kRadiusCap)};
  for (std::size_t i = 0; i < 5; ++i) {
    // Equal candidates are tried once: r0 = rho = 1 gives 1, 1, 1, 2, 4, so three radii are
    // counted.
    if (std::find(candidates, candidates + i, candidates[i]) != candidates + i) continue;
    ++result.radii_tried;
    const auto bound = tail_bound_at_radius(m, a, candidates[i], cache);
    if (bound && (!result.bound || *bound < *result.bound)) result.bound = bound;
  }
  return result;
}

CellTaylorBound cell_taylor_bound_cached(const std::array<Enclosure, 8>& p, const TaylorFactor& q,
                                         std::span<const TaylorFactor> factors, double a,
                                         TailPowerCache& cache) noexcept {
  return cell_taylor_bound(p, q, factors, a, &cache);
}

CellTaylorBound cell_taylor_bound_uncached(const std::array<Enclosure, 8>& p, const TaylorFactor& q,
                                           std::span<const TaylorFactor> factors,
                                           double a) noexcept {
  return cell_taylor_bound(p, q, factors, a, nullptr);
}

}  // namespace dsp
