/*
 * Builds up to three polynomial factors of an amplitude and multiplies them into one series cut
 * after degree 24. The base control fills slot 0, and a modulation adds a slot holding scale times
 * a chosen control plus an offset. The product step then folds the slots together from left to
 * right, using the stored degrees to bound its loops. Both steps give nullopt when a bound they
 * check is not finite.
 */
#include <algorithm>
#include <cmath>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/validated_controls.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

}  // namespace

std::optional<AmplitudeFactors> build_amplitude_factors(
    const ControlCoefficients& base, const ControlCoefficients& first,
    const ControlCoefficients& second, std::span<const AmplitudeModulation> modulations) noexcept {
  if (modulations.size() > 2) return std::nullopt;
  AmplitudeFactors f;
  f.slots[0] = base;
  for (std::size_t i = 0; i < modulations.size(); ++i) {
    const AmplitudeModulation& m = modulations[i];
    const ControlCoefficients& source = m.source == 0 ? base : m.source == 1 ? first : second;
    if (!finite(m.scale) || !finite(m.offset)) return std::nullopt;
    for (const Enclosure& e : source) {
      if (!finite(e)) return std::nullopt;
    }
    ControlCoefficients s{};
    for (std::size_t k = 0; k < 20; ++k) s[k] = zero_skipping_product(source[k], m.scale);
    // The offset is a constant term, so it touches coefficient 0 alone: the slot becomes scale *
    // p(t) + offset.
    zero_skipping_accumulate(s[0], m.offset);
    for (const Enclosure& e : s) {
      if (!finite(e)) return std::nullopt;
    }
    f.slots[i + 1] = s;
  }
  f.count = modulations.size() + 1;
  // This pass also checks the base, which the loop above does not see when there are no
  // modulations.
  for (std::size_t i = 0; i < f.count; ++i) {
    for (const Enclosure& e : f.slots[i]) {
      if (!finite(e)) return std::nullopt;
    }
    f.degrees[i] = polynomial_degree(f.slots[i]);
  }
  return f;
}

std::optional<Series25> amplitude_product(const AmplitudeFactors& factors) noexcept {
  if (factors.count < 1 || factors.count > 3)
    dsp::invariant_failure("an amplitude has one to three factors");
  Series25 acc{};
  for (std::size_t k = 0; k < 20; ++k) acc[k] = factors.slots[0][k];
  std::uint64_t n = std::min<std::uint64_t>(factors.degrees[0], 24);
  for (std::size_t f = 1; f < factors.count; ++f) {
    const std::uint64_t e = factors.degrees[f];
    // Degrees add under multiplication but stop at 24, the last index of Series25. Two factors of
    // degree 19 would reach 38, so their terms above 24 are dropped.
    const std::uint64_t m = std::min<std::uint64_t>(n + e, 24);
    Series25 buf{};
    for (std::uint64_t j = 0; j <= n; ++j) {
      if (acc[j].is_exact_zero()) continue;
      for (std::uint64_t k = 0; k <= std::min(e, m - j) && k <= 19; ++k) {
        if (factors.slots[f][k].is_exact_zero()) continue;
        zero_skipping_accumulate(buf[j + k], Enclosure::mul(acc[j], factors.slots[f][k]));
      }
    }
    acc = buf;
    n = m;
  }
  for (const Enclosure& e : acc) {
    if (!finite(e)) return std::nullopt;
  }
  return acc;
}

}  // namespace synth
