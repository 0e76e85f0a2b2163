#pragma once
// The certified distance between two lists of complex harmonic coefficients, used by the
// wavetable mixture bounds.

#include <span>

#include "dsp/periodic/harmonic/certificate.h"

namespace synth {

// An upper bound of 2 sum_k (|a_k.re - b_k.re| + |a_k.im - b_k.im|), a missing coefficient
// counting as zero: exactly 0 for equal lists, +inf when a coefficient is NaN. [any thread]
double harmonic_distance(std::span<const dsp::HarmonicCoefficient> a,
                         std::span<const dsp::HarmonicCoefficient> b) noexcept;

}  // namespace synth
