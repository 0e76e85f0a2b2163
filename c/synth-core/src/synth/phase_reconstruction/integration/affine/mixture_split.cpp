/*
 * Divides a span into span x (1 - fraction) and span x fraction, shares the second part equally
 * among count items, and keeps the lower bound of each result so that rounding cannot overstate
 * it.
 */
#include "synth/phase_reconstruction/integration/affine/mixture_split.h"

#include "dsp/enclosure.h"

namespace synth {

using dsp::Enclosure;

std::optional<MixtureSplit> MixtureGeometry::certified_split() const noexcept {
  const Enclosure s = Enclosure::point(span);
  const Enclosure f = Enclosure::point(fraction);
  const Enclosure upper = Enclosure::mul(s, f);
  MixtureSplit split;
  split.lower_part = Enclosure::mul(s, Enclosure::sub({1.0, 1.0}, f)).lower;
  split.upper_part = upper.lower;
  split.per_item = Enclosure::div(upper, Enclosure::point(static_cast<double>(count))).lower;
  // A part that is zero, negative or NaN gives no split.
  if (!(split.lower_part > 0.0) || !(split.upper_part > 0.0) || !(split.per_item > 0.0)) {
    return std::nullopt;
  }
  return split;
}

}  // namespace synth
