/*
 * Splits an accuracy target into stable and boundary parts, scales the stable part per channel and
 * tests channel radii against the result.
 */
#include "synth/phase_reconstruction/integration/panel_loop.h"

namespace synth {

using dsp::Enclosure;

std::optional<IntervalTolerances> interval_tolerances(const CompletionLimits& limits) noexcept {
  const Enclosure a = Enclosure::point(limits.accuracy_target);
  const Enclosure f = Enclosure::point(limits.boundary_fraction);
  // Lower ends are kept so that rounding never loosens a tolerance. Target 1e-6, fraction 0.25 and
  // 5 boundary panels give about 7.5e-7, 2.5e-7 and a share of 5e-8.
  const double stable = Enclosure::mul(a, Enclosure::sub({1.0, 1.0}, f)).lower;
  const double boundary = Enclosure::mul(a, f).lower;
  const double n = static_cast<double>(limits.boundary_panel_count);
  const double share = Enclosure::div(Enclosure::point(boundary), {n, n}).lower;
  if (!(stable > 0.0) || !(boundary > 0.0) || !(share > 0.0)) return std::nullopt;
  return IntervalTolerances{stable, boundary, share};
}

std::array<double, 8> channel_tolerances(const Channels& weights, double stable) noexcept {
  std::array<double, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) {
    const Enclosure eight =
        Enclosure::round_outward(8.0 * weights[k].lower, 8.0 * weights[k].upper);
    const double t = Enclosure::mul(eight, Enclosure::point(stable)).lower;
    // A NaN becomes minus infinity, which no radius can meet. A weight of 0.125 gives the full
    // stable tolerance.
    out[k] = t != t ? -Enclosure::kInfinity : t;
  }
  return out;
}

bool within_tolerances(const Channels& channels, const std::array<double, 8>& tolerances) noexcept {
  for (const Enclosure& c : channels) {
    if (!std::isfinite(c.lower) || !std::isfinite(c.upper)) return false;
  }
  const std::array<double, 8> radii = channel_radii(channels);
  for (std::size_t k = 0; k < 8; ++k) {
    if (!(radii[k] <= tolerances[k])) return false;
  }
  return true;
}

}  // namespace synth
