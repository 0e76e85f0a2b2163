/*
 * Builds the rows that drive the Taylor chains: slot 0 holds the harmonic's angular frequency x,
 * and slot k the enclosed ratio x^2 / (k (k + 1)) that leads from order k - 1 to order k + 1.
 */
#include "dsp/periodic/taylor/series.h"

namespace dsp {

namespace {

// x_h^2 / (k (k + 1)) for k = 2..23; slot 1 multiplies by one half instead.
constexpr std::array<double, 24> kRatioDivisors = {
    0,   0,   6,   12,  20,  30,  42,  56,  72,  90,  110, 132,
    156, 182, 210, 240, 272, 306, 342, 380, 420, 462, 506, 552,
};

Enclosure ordered_outward(double a, double b) noexcept {
  if (a != a || b != b) return Enclosure::whole();
  return a < b ? Enclosure::round_outward(a, b) : Enclosure::round_outward(b, a);
}

}  // namespace

std::vector<HarmonicRow> harmonic_taylor_ratios(std::size_t count, Enclosure step) {
  std::vector<HarmonicRow> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Row 0 belongs to harmonic 1.
    const Enclosure x = Enclosure::mul(Enclosure::point(static_cast<double>(i + 1)), step);
    const Enclosure s = Enclosure::mul(x, x);
    HarmonicRow& row = rows[i];
    row[0] = x;
    row[1] = ordered_outward(s.lower * 0.5, s.upper * 0.5);
    for (std::size_t k = 2; k < 24; ++k) {
      // Slot 2 divides by 6, taking x to x^3 / 3!.
      row[k] = ordered_outward(s.lower / kRatioDivisors[k], s.upper / kRatioDivisors[k]);
    }
  }
  return rows;
}

}  // namespace dsp
