#pragma once
// Coefficient tables of the formant envelope stage and of the oversampler's
// interpolation filter, appended element by element over an index range.

#include <cstdint>
#include <vector>

#include "base/bessel.h"

namespace fx {

// Inclusive [i0, i1], length n > 0: 1 / ((2/π) sin(πx) + (1 - 2x) cos(πx)), x = k / n.
void formant_normaliser_table(std::vector<float>& out, std::int64_t i0, std::int64_t i1,
                              std::int64_t n);

// Inclusive [i0, i1], length n (0 is taken as 1): cos²(u π / 2), u = max(0, (k/n - 0.55) / 0.45).
void formant_taper_table(std::vector<float>& out, std::int64_t i0, std::int64_t i1, std::int64_t n);

// I0(x) by the power series the Kaiser designs share.
using base::bessel_i0_series;

// Half-open [i0, i1): Kaiser (β = 7) windowed sinc with cutoff 0.435 of Nyquist,
// centred on `centre`, divided by `normaliser`.
void oversampler_taps(std::vector<float>& out, std::int64_t i0, std::int64_t i1, float centre,
                      float normaliser);

}  // namespace fx
