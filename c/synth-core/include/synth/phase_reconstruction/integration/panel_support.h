#pragma once
// Panel-level helpers of the mixture completion: the Bernstein masses of a panel, the
// budget that boundary panels are charged against, widening channels by remainder radii,
// the Taylor terms of the mixture components and the remainder bound K.

#include <array>
#include <cstdint>
#include <span>

#include "dsp/enclosure.h"
#include "dsp/periodic/taylor/preparation.h"

namespace synth {

using Channels = std::array<dsp::Enclosure, 8>;

// Enclosures of the integrals of the eight degree-7 Bernstein polynomials over [a, b]
// (0 <= a <= b <= 1); each is 1/8 over [0, 1]. [any thread]
Channels mass_weights(double a, double b) noexcept;

// One interval's share of the accuracy target that boundary panels may use.
struct BoundaryBudget {
  std::array<double, 8> radius_sums{};
  double total_bound = 0.0;  // largest admissible radius sum per channel
  double panel_bound = 0.0;  // largest admissible radius of one channel of one panel
  std::uint32_t admitted = 0;
  std::uint32_t max_admitted = 0;

  // Charges the panel's radii and accepts it, or refuses without changing anything.
  bool admit(const Channels& channels) noexcept;
};

// Each channel widened by [-r_k, r_k]; false for a negative or non-finite radius or a
// non-finite result (the channels are then unspecified).
bool inflate_channels(Channels& channels, const std::array<double, 8>& radii) noexcept;

// Four slots: the first n hold the components' prepared terms (each with its own present
// flag), the rest copy the last prepared one and are absent; n outside 1..4 gives four
// absent slots. The first n component pointers must be set.
std::array<dsp::TaylorSlot, 4> prepare_taylor_components(
    std::span<const dsp::HarmonicSeries* const> components, std::uint32_t n, double x_lo,
    double x_hi) noexcept;

struct RemainderBound {
  bool ok = false;
  double k = 0.0;
};

// K = upper end of c (g + h) + |e| (h + l x) plus its rounding allowance. [any thread]
RemainderBound candidate_remainder_bound(dsp::Enclosure x, dsp::Enclosure c, dsp::Enclosure e,
                                         double g, double h, double l) noexcept;

}  // namespace synth
