#pragma once
// The affine carrier: over a block whose phase advances at a constant rate and whose
// other controls are constant, the wavetable mixture is a fixed sum of weighted harmonic
// spectra turned by a linear phase, so each interval's eight Bernstein channel integrals
// are sums over harmonics of closed-form terms, 2 Re(C_k e^(i k phi_n) M_j(k theta)).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "dsp/enclosure.h"
#include "dsp/periodic/taylor/series.h"
#include "dsp/phasor_ball.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {

// One weighted component spectrum: harmonics 1, 2, 3, ... (harmonic 0 is not stored).
struct CarrierComponent {
  std::span<const dsp::HarmonicCoefficient> harmonics;
  dsp::Enclosure weight;
};

// Interval by interval, the eight channel enclosures.
using AffineChannels = std::array<std::array<dsp::Enclosure, 8>, 32>;

// Declined (nothing), admitted (the channels) or failed.
using AffineSeriesOutcome =
    std::expected<std::optional<AffineChannels>, PhaseMixtureIntegrationError>;

// a x b with exact [0, 0] short cuts: a product with a zero operand is [0, 0], a difference
// with a zero right side is its left side, a sum with a zero side is the other. [any thread]
dsp::ComplexBox complex_enclosure_mul(const dsp::ComplexBox& a, const dsp::ComplexBox& b) noexcept;

struct AffineCarrier {
  dsp::Enclosure phase;  // turns, at the block start
  double slope = 0.0;    // turns over the block
  double level = 0.0;
  double position = 0.0;
  double frequency = 0.0;

  // The channel enclosures of intervals first .. end - 1 (others exactly [0, 0]) for up
  // to four components, with per-harmonic moment tolerance from the accuracy target and
  // the mixture's scale value g. Declines where a bound cannot be kept finite; fails
  // only when a work counter saturates. Never allocates. [audio thread]
  static AffineSeriesOutcome harmonic_series(double scale_g, double accuracy,
                                             const AffineCarrier& carrier,
                                             std::span<const CarrierComponent> components,
                                             std::uint64_t first, std::uint64_t end,
                                             PhaseMixtureWork& work) noexcept;
};

}  // namespace synth
