#pragma once
// The reader-polynomial completion of a panel: when every component's read stays strictly
// inside one table cell over the panel, each component is solved in closed form, the sum
// is widened by the control uncertainty and admitted when every channel is narrow enough.

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "dsp/enclosure.h"
#include "synth/phase_reconstruction/integration/panel_loop.h"
#include "synth/phase_reconstruction/integration/reader_polynomial.h"
#include "synth/wavetable/classify.h"

namespace synth {

// The panel's control series in t: the amplitude and the two law variables.
struct PanelWeightSeries {
  dsp::TaylorFactor amplitude{};
  dsp::TaylorFactor position{};
  dsp::TaylorFactor frequency{};
};

// A component's amplitude: the amplitude series times its frame and level laws read in
// their variables (an absent variable reads the law's offset alone). [any thread]
ComponentWeight component_weight(const MixtureTerm& term, const PanelWeightSeries& series) noexcept;

// The read phase over the panel, t in [0, 1], by Horner's rule. [any thread]
dsp::Enclosure panel_phase_range(const PanelReadGeometry& geometry) noexcept;

// Admitted channels, declined, or WorkBudgetExceeded when a counter is saturated.
// [audio thread]
PanelCompletion reader_polynomial_completion(const MixtureRatePlan& plan,
                                             const PanelReadGeometry& geometry,
                                             std::span<const MixtureTerm> components,
                                             const PanelWeightSeries& series,
                                             const std::array<double, 8>& tolerances, double b,
                                             dsp::Enclosure cd, PhaseMixtureWork& work,
                                             dsp::TailPowerCache* cache) noexcept;

}  // namespace synth
