/*
 * Bounds e^a from above for a in [0, 1024]: halves a to at most 1/16, sums the Taylor series with
 * its tail, then squares back, rounding every inexact step towards a larger result.
 */
#include "dsp/cauchy/exp_bound.h"

#include "dsp/enclosure.h"

namespace dsp {

ExpUpperBound exp_upper_bound(double a) noexcept {
  if (a - a != 0.0 || a < 0.0 || a > 1024.0) return {};
  if (a == 0.0) return {true, 1.0};
  // For a = 1, four halvings reach 0.0625 and four squarings undo them.
  int squarings = 0;
  while (a > 0.0625) {
    a *= 0.5;
    ++squarings;
  }
  double term = 1.0;
  double sum = 1.0;
  for (int d = 1; d <= 12; ++d) {
    term = next_up(term * a);
    term = next_up(term / d);
    sum = next_up(sum + term);
  }
  // Past the a^12 term the series is at most a^13/13! / (1 - a/14).
  double tail = next_up(term * a);
  tail = next_up(tail / 13.0);
  const double q = next_up(a / 14.0);
  const double den = next_down(1.0 - q);
  tail = next_up(tail / den);
  sum = next_up(sum + tail);
  for (int i = 0; i < squarings; ++i) {
    sum = next_up(sum * sum);
    if (sum - sum != 0.0) return {};
  }
  if (!(sum >= 1.0) || sum - sum != 0.0) return {};
  return {true, sum};
}

}  // namespace dsp
