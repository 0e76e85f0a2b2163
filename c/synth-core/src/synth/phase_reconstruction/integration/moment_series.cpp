/*
 * Evaluates a moment series term by term, with term_at giving the coefficient polynomial and
 * moment_term_step advancing the running power s, so a must rise by one per call.
 */
#include "synth/phase_reconstruction/integration/moment_series.h"

#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

Enclosure MomentSeries::term_at(std::size_t a, Enclosure point) const noexcept {
  if (count > kMaxTerms) dsp::invariant_failure("moment series has more than 20 terms");
  if (a >= count) return {0.0, 0.0};
  // Row a holds a + 1 entries: for a = 2 they are table[3] to table[5], evaluated by Horner from
  // the last.
  const std::size_t row = a * (a + 1) / 2;
  Enclosure acc = table[row + a];
  for (std::size_t j = a; j-- > 0;) {
    acc = Enclosure::sparse_add(Enclosure::sparse_mul(acc, point), table[row + j]);
  }
  return acc;
}

Enclosure moment_term_step(const MomentSeries& series, Enclosure point, Enclosure& s, Enclosure t,
                           std::size_t a) noexcept {
  Enclosure result{0.0, 0.0};
  if (series.count > 0) {
    result = Enclosure::sparse_mul(series.term_at(a, point), s);
  } else if (a == 0) {
    result = series.constant;
  }
  s = Enclosure::sparse_mul(s, t);
  return result;
}

}  // namespace synth
