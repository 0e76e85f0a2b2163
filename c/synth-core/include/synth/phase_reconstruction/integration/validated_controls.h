#pragma once
// An interval's four control lanes as validated channels (coefficients over the local
// variable in [-0.5, 0.5], value enclosures, the derivative cells found on the way), their
// seeding into the Taylor-shift tables, channel reads on sub-cells, and the amplitude
// polynomial of a mixture component as a base channel times up to two affine-modulated
// channels. Products and sums skip exact zeros.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "dsp/enclosure.h"
#include "synth/phase_reconstruction/integration/channel_products.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"

namespace synth {

// The largest k in 1..19 whose coefficient is not exactly zero, else 0. [any thread]
std::uint64_t polynomial_degree(const ControlCoefficients& c) noexcept;

struct ControlChannel {
  ControlCoefficients coefficients{};
  std::array<dsp::Enclosure, 19> derivatives{};  // cell (j + 1, 1), exact zero if not needed
  std::uint64_t degree = 0;
};

// Channels in the order lane 0, lane 2, lane 1, lane 3.
struct ValidatedControls {
  std::array<dsp::Enclosure, 4> values{};
  std::array<ControlChannel, 4> channels{};
};

// The channels from the four lanes' coefficients and reference values (lane order); absent
// without lanes or when a value enclosure is not finite. [audio thread]
std::optional<ValidatedControls> validate_controls(
    const std::optional<std::array<ControlCoefficients, 4>>& lanes,
    const std::array<double, 4>& reference_values) noexcept;

using ControlTables = std::array<std::array<TermCell, 210>, 4>;
using ControlSeeds = std::array<std::optional<dsp::Enclosure>, 20>;

// Writes cells (n, 1) of every table from the derivatives and cells (b, 0) of table 1 from
// the seeds; a cell already set aborts. [audio thread]
void seed_control_tables(ControlTables& tables, const ValidatedControls& controls,
                         const ControlSeeds& seeds) noexcept;

// Channel 1 over the fraction [b, c] of sub-cell a (of 32), widened once; absent unless
// a < 32 and 0 <= b <= c <= 1, or when not finite. [audio thread]
std::optional<dsp::Enclosure> channel_value_in_cell(const ValidatedControls& controls,
                                                    std::array<TermCell, 20>& cells,
                                                    std::uint64_t a, double b, double c) noexcept;

// The channel's Taylor coefficients at t, coefficient i times P R^i; P leaves times R^20.
// [audio thread]
ControlCoefficients scaled_column_values(const ChannelView& view, dsp::Enclosure t,
                                         dsp::Enclosure& p, dsp::Enclosure r) noexcept;

struct AmplitudeModulation {
  dsp::Enclosure scale;
  dsp::Enclosure offset;
  std::uint8_t source = 0;  // 0 base, 1 first alternative, else second alternative
};

struct AmplitudeFactors {
  std::array<ControlCoefficients, 3> slots{};
  std::array<std::uint64_t, 3> degrees{};
  std::uint64_t count = 1;  // 1..3
};

// The base and scale x channel + offset per modulation (at most two). [audio thread]
std::optional<AmplitudeFactors> build_amplitude_factors(
    const ControlCoefficients& base, const ControlCoefficients& first,
    const ControlCoefficients& second, std::span<const AmplitudeModulation> modulations) noexcept;

// The product of the factors truncated to degree 24; a count outside 1..3 aborts.
// [audio thread]
std::optional<Series25> amplitude_product(const AmplitudeFactors& factors) noexcept;

}  // namespace synth
