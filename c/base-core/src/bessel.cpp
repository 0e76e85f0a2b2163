/*
 * Sums the power series of the modified Bessel function I0 until a term falls below 1e-12 of the
 * sum, or after 23 terms.
 */
#include "base/bessel.h"

namespace base {

double bessel_i0_series(double x) noexcept {
  const double h = x / 2.0;
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k <= 23; ++k) {
    const double q = h / static_cast<double>(k);
    term *= q * q;
    sum += term;
    if (term < sum * 1e-12) break;
  }
  return sum;
}

}  // namespace base
