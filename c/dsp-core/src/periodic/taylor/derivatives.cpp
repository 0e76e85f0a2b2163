/*
 * Bounds the size of a harmonic series' Taylor coefficients, order by order, for every phase. Each
 * nonzero harmonic contributes its amplitude bound times omega^d / d!, added up in outward-rounded
 * enclosures.
 */
#include "dsp/invariant.h"
#include "dsp/periodic/taylor/series.h"

namespace dsp {

std::optional<std::array<double, kTaylorOrders>> harmonic_derivative_bounds(
    std::span<const HarmonicCoefficient> coefficients, const HarmonicTable& table) noexcept {
  // Row i of the table is read for coefficient i, so the table must be at least as long.
  if (coefficients.size() > table.count()) {
    invariant_failure("a series has more harmonics than its table");
  }
  std::array<Enclosure, kTaylorOrders> b{};
  const std::span<const HarmonicRow> entries = table.entries();
  for (std::size_t i = 0; i < coefficients.size(); ++i) {
    const HarmonicCoefficient c = coefficients[i];
    if (c.is_exact_zero()) continue;
    // 2 (|re| + |im|) bounds |2 Re(c z)| for |z| = 1.
    const Enclosure s = Enclosure::add(Enclosure::point(c.re < 0.0 ? -c.re : c.re),
                                       Enclosure::point(c.im < 0.0 ? -c.im : c.im));
    Enclosure t = Enclosure::sparse_scale(s, 2.0);
    b[0] = Enclosure::sparse_add(b[0], t);
    const Enclosure omega = entries[i][0];
    for (std::size_t d = 1; d < kTaylorOrders; ++d) {
      const double dd = static_cast<double>(d);
      const double lo = omega.lower / dd;
      const double hi = omega.upper / dd;
      Enclosure q = Enclosure::whole();
      if (lo == lo && hi == hi) {
        q = lo < hi ? Enclosure::round_outward(lo, hi) : Enclosure::round_outward(hi, lo);
      }
      // Dividing omega by d at each order builds the factorial in: t = 2 and omega = 6 give about
      // 12, 36 and 72 for orders 1 to 3.
      t = Enclosure::mul(t, q);
      b[d] = Enclosure::sparse_add(b[d], t);
    }
  }
  std::array<double, kTaylorOrders> out{};
  for (std::size_t d = 0; d < kTaylorOrders; ++d) {
    const double upper = b[d].upper;
    // One infinite or NaN bound discards the result for all orders.
    if (upper - upper != 0.0 || upper < 0.0) return std::nullopt;
    out[d] = upper;
  }
  return out;
}

}  // namespace dsp
