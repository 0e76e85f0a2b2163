/*
 * Expands the degree-7 Bernstein polynomial k about a point known only to lie in [a, b], as
 * enclosures of its coefficients in the offset u, by multiplying seven linear factors.
 */
#include "dsp/periodic/bernstein_expansion.h"

namespace dsp {

// Terms above degree 8 are dropped; the expansion below reaches degree 7, so it loses none.
EnclosurePolynomial9 enclosure_polynomial_product(const EnclosurePolynomial9& p,
                                                  const EnclosurePolynomial9& f) noexcept {
  EnclosurePolynomial9 r{};
  for (std::size_t i = 0; i < 9; ++i) {
    Enclosure sum{0.0, 0.0};
    for (std::size_t j = 0; j <= i; ++j) {
      sum = Enclosure::sparse_add(sum, Enclosure::sparse_mul(p[j], f[i - j]));
    }
    r[i] = sum;
  }
  return r;
}

std::optional<EnclosurePolynomial9> bernstein_basis_expansion(std::size_t k, double a,
                                                              double b) noexcept {
  if (k > 7 || a - a != 0.0 || b - b != 0.0 || !(a >= 0.0) || !(b <= 1.0)) {
    return std::nullopt;
  }
  static constexpr double kBinomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  const Enclosure s{a, b};
  // Subtraction swaps the ends: [0.25, 0.5] gives [0.5, 0.75], which is then widened for rounding.
  const double t_low = 1.0 - b;
  const double t_high = 1.0 - a;
  const Enclosure t =
      t_high >= t_low ? Enclosure::round_outward(t_low, t_high) : Enclosure::whole();
  EnclosurePolynomial9 poly{};
  poly[0] = Enclosure::point(kBinomial[k]);
  // For k = 2 this builds 21 (s + u)^2 (t - u)^5, with t enclosing 1 - s.
  for (std::size_t i = 0; i < 7; ++i) {
    EnclosurePolynomial9 factor{};
    if (i < k) {
      factor[0] = s;
      factor[1] = {1.0, 1.0};
    } else {
      factor[0] = t;
      factor[1] = {-1.0, -1.0};
    }
    poly = enclosure_polynomial_product(poly, factor);
  }
  return poly;
}

}  // namespace dsp
