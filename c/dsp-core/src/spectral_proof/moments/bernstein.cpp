/*
 * Encloses the integrals over t in [0, 1] of B_(j,7)(t) e^(ixt) for j = 0 to 7 by summing the
 * power series of the exponential. All eight moments advance together, one power of x at a time,
 * and after each step the tail test decides whether the sums can be returned. Only an accepted
 * result sets ok to 1.
 */
#include <cmath>

#include "dsp/spectral_proof/bernstein_moments.h"

namespace dsp {

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// sum widened by the tail on both sides; nothing when a bound is not finite or the
// radius exceeds the tolerance.
std::optional<Enclosure> widen_checked(Enclosure sum, double tail, double tolerance) noexcept {
  double lo = next_down(sum.lower - tail);
  double hi = next_up(sum.upper + tail);
  // A NaN bound fails this comparison too, and the infinite bounds then lead to the refusal below.
  if (!(lo <= hi)) {
    lo = -Enclosure::kInfinity;
    hi = Enclosure::kInfinity;
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
  double radius = 0.0;
  if (lo != hi) {
    // Halving before adding keeps the sum of two large bounds from overflowing.
    const double mid = 0.5 * hi + 0.5 * lo;
    if (!std::isfinite(mid)) return std::nullopt;
    const double below = mid - lo;
    const double above = hi - mid;
    const double r1 = Enclosure::magnitude(Enclosure::round_outward(below, below));
    const double r2 = Enclosure::magnitude(Enclosure::round_outward(above, above));
    radius = r1 > r2 ? r1 : r2;
  }
  if (!(radius >= 0.0) || !std::isfinite(radius) || radius > tolerance) return std::nullopt;
  return Enclosure{lo, hi};
}

}  // namespace

// Bounds everything after term n by a geometric series. The factor from term n to n + 1 is at most
// m (n + 8) / ((n + 9)(n + 1)), which is below rho = m / (n + 1), and later factors are smaller
// still. The tail is therefore at most mu rho / (1 - rho): m = 1 and n = 3 give rho = 1/4 and a
// tail of mu / 3. One refused component refuses all eight.
std::optional<std::array<ComplexBox, 8>> accept_moment_tail(const std::array<ComplexBox, 8>& terms,
                                                            const std::array<ComplexBox, 8>& sums,
                                                            double m, std::uint32_t n,
                                                            double tolerance) noexcept {
  double rho = next_up(m / static_cast<double>(n + 1));
  if (rho != rho) rho = Enclosure::kInfinity;
  // With rho at 1 or more the geometric bound does not exist, so an angle of magnitude 10 cannot
  // be accepted before n = 10.
  if (!std::isfinite(rho) || !(rho >= 0.0) || !(rho < 1.0)) return std::nullopt;
  const double d = 1.0 - rho;
  const Enclosure D = Enclosure::round_outward(d, d);
  if (!(D.lower > 0.0)) return std::nullopt;
  std::array<ComplexBox, 8> out{};
  for (std::size_t j = 0; j < 8; ++j) {
    const ComplexBox& t = terms[j];
    const double re = Enclosure::magnitude(t.re);
    const double im = Enclosure::magnitude(t.im);
    // The sum of the parts bounds the modulus from above; when one part is exactly zero the other
    // is the modulus, with no extra widening.
    const double mu = t.re.is_exact_zero() ? im : t.im.is_exact_zero() ? re : next_up(re + im);
    const double p = mu * rho;
    const double q[4] = {next_down(p) / D.lower, next_down(p) / D.upper, next_up(p) / D.lower,
                         next_up(p) / D.upper};
    double largest = q[0];
    bool nan = false;
    for (double v : q) {
      nan = nan || v != v;
      largest = v > largest ? v : largest;
    }
    const double tail = nan ? Enclosure::kInfinity : next_up(largest);
    if (!std::isfinite(tail) || !(tail >= 0.0)) return std::nullopt;
    const std::optional<Enclosure> r = widen_checked(sums[j].re, tail, tolerance);
    if (!r) return std::nullopt;
    const std::optional<Enclosure> i = widen_checked(sums[j].im, tail, tolerance);
    if (!i) return std::nullopt;
    out[j] = {*r, *i};
  }
  return out;
}

BernsteinMoments bernstein_fourier_moments(Enclosure x, double tolerance) noexcept {
  BernsteinMoments result;
  if (!finite(x) || !std::isfinite(tolerance) || !(tolerance > 0.0)) return result;
  const ComplexBox eighth{{0.125, 0.125}, {0.0, 0.0}};
  if (x.is_exact_zero()) {
    result.ok = 1;
    result.moments.fill(eighth);
    return result;
  }
  const double m = Enclosure::magnitude(x);
  std::array<ComplexBox, 8> terms{};
  std::array<ComplexBox, 8> sums{};
  terms.fill(eighth);
  sums.fill(eighth);
  if (const auto accepted = accept_moment_tail(terms, sums, m, 0, tolerance)) {
    result.ok = 1;
    result.moments = *accepted;
    result.terms = 1;
    return result;
  }
  for (std::uint32_t n = 1; n <= 127; ++n) {
    for (std::size_t j = 0; j < 8; ++j) {
      // Both integers convert exactly, so only the quotient needs widening. For j = 7 and n = 1 it
      // is 8/9.
      const double r = static_cast<double>(j + n) / static_cast<double>((n + 8) * n);
      const Enclosure u = Enclosure::mul(Enclosure::round_outward(r, r), x);
      // Both products are needed before terms[j] is overwritten, since each new part comes from
      // the opposite old part.
      const Enclosure by_im = Enclosure::sparse_mul(u, terms[j].im);
      const Enclosure by_re = Enclosure::sparse_mul(u, terms[j].re);
      if (!finite(by_im) || !finite(by_re) || !(by_im.lower <= by_im.upper)) {
        result.terms = n + 1;
        return result;
      }
      // T x (i U): real part -(U Im T), imaginary part U Re T.
      terms[j] = {Enclosure::neg(by_im), by_re};
    }
    for (std::size_t j = 0; j < 8; ++j) {
      sums[j] = {Enclosure::sparse_add(sums[j].re, terms[j].re),
                 Enclosure::sparse_add(sums[j].im, terms[j].im)};
      if (!finite(sums[j].re) || !finite(sums[j].im)) {
        result.terms = n + 1;
        return result;
      }
    }
    if (const auto accepted = accept_moment_tail(terms, sums, m, n, tolerance)) {
      result.ok = 1;
      result.moments = *accepted;
      result.terms = n + 1;
      return result;
    }
  }
  result.terms = 128;
  return result;
}

}  // namespace dsp
