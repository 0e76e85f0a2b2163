#include "dsp/cauchy/bounds.h"

#include <bit>
#include <limits>

#include "dsp/spectral_proof/trig.h"

namespace dsp {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLargestRadius = 1073741824.0;         // 2^30
constexpr std::uint64_t kLargestHarmonic = 1ull << 53;  // converts to binary64 exactly

bool finite(double x) noexcept {
  return x - x == 0.0;
}
bool finite(Enclosure e) noexcept {
  return finite(e.lower) && finite(e.upper);
}

bool all_finite(std::span<const Enclosure> series) noexcept {
  for (const Enclosure& e : series) {
    if (!finite(e)) return false;
  }
  return true;
}

bool all_exact_zero(std::span<const Enclosure> series) noexcept {
  for (const Enclosure& e : series) {
    if (!e.is_exact_zero()) return false;
  }
  return true;
}

// One more than the position of the last coefficient that is not exactly zero.
std::size_t effective_length(std::span<const Enclosure> series) noexcept {
  std::size_t n = series.size();
  while (n > 0 && series[n - 1].is_exact_zero()) --n;
  return n;
}

// sum_{k=first..19} m_k R^k by Horner from k = 19 in enclosure arithmetic, exact zeros
// taking no widening, before the last multiplication by R (so first = 1 leaves a sum of
// m_k R^(k-1) and first = 0 the whole series).
Enclosure horner(const CauchyMagnitudes& m, double r, std::size_t first) noexcept {
  Enclosure acc{0.0, 0.0};
  for (std::size_t k = kCauchyTerms - 1; k + 1 > first; --k) {
    acc = Enclosure::sparse_add(Enclosure::sparse_scale(acc, r), Enclosure::point(m[k]));
    if (k == 0) break;
  }
  return acc;
}

// The phase majorant P(R) = sum_{k=1..19} q_k R^k; the constant term only shifts the
// phase and leaves |u| alone.
Enclosure phase_majorant(const CauchyMagnitudes& q, double r) noexcept {
  return Enclosure::sparse_mul(horner(q, r, 1), Enclosure::point(r));
}

// rho^n as n outward products from [1, 1]. rho comes from a quotient that always steps
// outward, so it is never the exact zero and the zero short cut of the cached power
// never applies: both give the same bits.
Enclosure rho_power(Enclosure rho, std::uint32_t n) noexcept {
  Enclosure acc{1.0, 1.0};
  for (std::uint32_t i = 0; i < n; ++i) acc = Enclosure::mul(acc, rho);
  return acc;
}

Enclosure cached_rho_power(TailPowerCache& cache, double h, int exponent, Enclosure rho) noexcept {
  if (cache.keyed != 1 ||
      std::bit_cast<std::uint64_t>(cache.key) != std::bit_cast<std::uint64_t>(h)) {
    cache.rekey(h);
  }
  TailPowerCache::Entry& entry = cache.entries[static_cast<std::size_t>(exponent)];
  if (entry.filled == 1) return entry.power;
  return TailPowerCache::fill_entry(entry, rho);
}

// t d/dt log of the factor majorant: sum k m_k t^k / sum m_k t^k, 0 when the
// denominator is not positive.
double factor_log_slope(const CauchyMagnitudes& m, double t) noexcept {
  double num = 19.0 * m[19];
  double den = m[19];
  for (std::size_t k = kCauchyTerms - 2; k >= 1; --k) {
    num = static_cast<double>(k) * m[k] + num * t;
    den = m[k] + den * t;
  }
  num = num * t;
  den = m[0] + den * t;
  return den > 0.0 ? num / den : 0.0;
}

// [2 pi.lower x d, 2 pi.upper x d] rounded outward, 2 pi itself stepped out once from
// twice the pi enclosure; exactly zero for d = 0.
Enclosure two_pi_times(std::uint64_t d) noexcept {
  const Enclosure pi = *pi_enclosure();
  const Enclosure two_pi{next_down(2.0 * pi.lower), next_up(2.0 * pi.upper)};
  return Enclosure::sparse_scale(two_pi, static_cast<double>(d));
}

}  // namespace

CauchyMagnitudes series_magnitudes(std::span<const Enclosure> p) noexcept {
  CauchyMagnitudes out{};
  const std::size_t count = p.size() < kCauchyTerms ? p.size() : kCauchyTerms;
  for (std::size_t k = 0; k < count; ++k) out[k] = Enclosure::magnitude(p[k]);
  return out;
}

CauchyFactorMagnitudes factor_magnitudes(CauchyFactors factors) noexcept {
  CauchyFactorMagnitudes out{};
  const std::size_t count = factors.size() < kCauchyFactors ? factors.size() : kCauchyFactors;
  for (std::size_t j = 0; j < count; ++j) out[j] = series_magnitudes(factors[j]);
  return out;
}

CauchyTailBound cauchy_bound_at_radius(const CauchyMagnitudes& q, const CauchyFactorMagnitudes& m,
                                       std::size_t b, double c, Enclosure w, double h, double r,
                                       CauchyContext& context) noexcept {
  if (!(r > h)) return {};
  const Enclosure point_r = Enclosure::point(r);
  const Enclosure p_hat = context.series_cache != nullptr
                              ? context.series_cache->majorant(r, q, point_r)
                              : phase_majorant(q, r);
  Enclosure q_hat = horner(m[0], r, 0);
  for (std::size_t j = 1; j < b; ++j) q_hat = Enclosure::sparse_mul(q_hat, horner(m[j], r, 0));

  ExpUpperBound e;
  if (context.series_cache != nullptr) {
    e = context.series_cache->exp_bound(r, context.exp_key, p_hat, w);
  } else {
    e = exp_upper_bound(Enclosure::sparse_mul(w, p_hat).upper);
  }
  if (!e.ok) return {};

  const Enclosure rho = Enclosure::div(Enclosure::point(h), point_r);
  const double one_minus_upper = 1.0 - rho.upper;
  const double one_minus_lower = 1.0 - rho.lower;
  if (one_minus_lower < one_minus_upper) return {};
  const Enclosure one_minus_rho{next_down(one_minus_upper), next_up(one_minus_lower)};
  if (!(one_minus_rho.lower > 0.0)) return {};

  const int exponent = cacheable_radius_exponent(r);
  const bool cached_power = context.power_cache != nullptr && context.order == 24 && h > 0.0 &&
                            h < kInfinity && exponent >= 0;
  const Enclosure power = cached_power ? cached_rho_power(*context.power_cache, h, exponent, rho)
                                       : rho_power(rho, context.order);
  const Enclosure tail = Enclosure::div(power, one_minus_rho);
  const Enclosure amplitude = Enclosure::sparse_mul(Enclosure::point(c), q_hat);
  const double bound =
      Enclosure::sparse_mul(amplitude, Enclosure::sparse_mul(Enclosure::point(e.value), tail))
          .upper;
  if (!finite(bound) || bound < 0.0) return {};
  return {true, bound};
}

CauchyTailBound cauchy_radius_search(std::span<const Enclosure> p, CauchyFactors factors, double c,
                                     std::uint64_t d, double h, CauchyContext& context) noexcept {
  const std::uint32_t n = context.order;
  if (p.empty() || p.size() > kCauchyTerms) return {};
  if (factors.empty() || factors.size() > kCauchyFactors) return {};
  if (!all_finite(p)) return {};
  for (const auto& factor : factors) {
    if (factor.empty() || factor.size() > kCauchyTerms || !all_finite(factor)) return {};
  }
  if (!finite(c) || c < 0.0 || d > kLargestHarmonic || !finite(h) || h < 0.0) return {};
  if (n < 1 || n > 64) return {};

  if (c == 0.0 || h == 0.0) return {true, 0.0};
  for (const auto& factor : factors) {
    if (all_exact_zero(factor)) return {true, 0.0};
  }
  if (d == 0 || all_exact_zero(p.subspan(1))) {
    // f is then a polynomial; below degree n its tail is exactly zero.
    std::size_t degree_bound = 0;
    for (const auto& factor : factors) degree_bound += effective_length(factor);
    if (degree_bound < n) return {true, 0.0};
  }

  CauchyMagnitudes q;
  if (context.series_cache != nullptr) {
    if (!context.series_cache->magnitudes) context.series_cache->magnitudes = series_magnitudes(p);
    q = *context.series_cache->magnitudes;
  } else {
    q = series_magnitudes(p);
  }
  const CauchyFactorMagnitudes m = factor_magnitudes(factors);
  const std::size_t b = factors.size();

  const Enclosure w = two_pi_times(d);
  if (!finite(w)) return {};

  double start = 1.0;
  while (start <= h) {
    if (start >= kLargestRadius) return {};
    start *= 2.0;
  }

  // The majorant's M(R) / R^n is smallest where t d/dt log M = n: double while the slope
  // stays at most n.
  double j = start;
  while (j < kLargestRadius) {
    const double t = 2.0 * j;
    const double phase_sum = context.series_cache != nullptr
                                 ? context.series_cache->derivative_sum(t, q, t)
                                 : cauchy_derivative_sum(q, t);
    double slope = w.upper * phase_sum;
    for (std::size_t f = 0; f < b; ++f) slope += factor_log_slope(m[f], t);
    if (slope > static_cast<double>(n) || !finite(slope)) break;
    j = t;
  }

  const double candidates[] = {start,
                               j / 2.0 > start ? j / 2.0 : start,
                               j,
                               2.0 * j < kLargestRadius ? 2.0 * j : kLargestRadius,
                               4.0 * j < kLargestRadius ? 4.0 * j : kLargestRadius,
                               static_cast<double>(n)};
  CauchyTailBound best;
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    bool repeated = false;
    for (std::size_t k = 0; k < i; ++k) repeated = repeated || candidates[k] == candidates[i];
    if (repeated) continue;
    const CauchyTailBound at = cauchy_bound_at_radius(q, m, b, c, w, h, candidates[i], context);
    if (at.certified && (!best.certified || at.bound < best.bound)) best = at;
  }
  return best;
}

CauchyTailBound cauchy_tail_bound(std::span<const Enclosure> p, CauchyFactors factors, double c,
                                  std::uint64_t d, double h, std::uint32_t n) noexcept {
  CauchyContext context{nullptr, d, n, nullptr};
  return cauchy_radius_search(p, factors, c, d, h, context);
}

CauchyTailBound cauchy_tail_bound_powers(std::span<const Enclosure> p, CauchyFactors factors,
                                         double c, std::uint64_t d, double h, std::uint32_t n,
                                         TailPowerCache& powers) noexcept {
  CauchyContext context{nullptr, d, n, &powers};
  return cauchy_radius_search(p, factors, c, d, h, context);
}

CauchyTailBound cauchy_tail_bound_cached(CauchyPhasePlan& series_cache, CauchyFactors factors,
                                         double c, std::uint64_t d, double h, std::uint32_t n,
                                         TailPowerCache* powers) noexcept {
  CauchyContext context{&series_cache, d, n, powers};
  return cauchy_radius_search({series_cache.coefficients(), CauchyPhasePlan::kCoefficients},
                              factors, c, d, h, context);
}

}  // namespace dsp
