#pragma once
// The degree-7 Bernstein basis polynomials re-expanded in powers of a displacement h from a
// point of a panel [a, b] of [0, 1], with enclosure coefficients valid over the panel.

#include <array>
#include <cstddef>
#include <optional>

#include "dsp/enclosure.h"

namespace dsp {

// Coefficients of h^0..h^8; slots above the degree are the exact zero.
using EnclosurePolynomial9 = std::array<Enclosure, 9>;

// R_i = sum_{j <= i} P_j F_(i-j), terms of degree above 8 dropped; exact zeros pass
// through sums and annihilate products without widening. [any thread]
EnclosurePolynomial9 enclosure_polynomial_product(const EnclosurePolynomial9& p,
                                                  const EnclosurePolynomial9& f) noexcept;

// C(7, k) (S + h)^k (T - h)^(7 - k) for S = [a, b] and T = [1 - b, 1 - a] stepped
// outward; absent unless k <= 7, 0 <= a, b <= 1 and both are finite. [any thread]
std::optional<EnclosurePolynomial9> bernstein_basis_expansion(std::size_t k, double a,
                                                              double b) noexcept;

}  // namespace dsp
