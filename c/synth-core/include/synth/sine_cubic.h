#pragma once
// Integrals of cubic polynomials weighted by a sinusoid of constant frequency, for the
// band-limited wave law of a synchronised oscillator. Closed forms in binary64, with
// truncated Taylor series when the half-span angle is small, where the closed forms
// would cancel.

#include <array>

namespace synth {

// The four moment factors S_k = 1/2 * integral over [-1, 1] of u^k cos(E u) (even k)
// or u^k sin(E u) (odd k) for a half-span angle E.
std::array<double, 4> sine_cubic_moment_factors(double half_angle) noexcept;

// value i = integral from a to b of p_i(t) * sin(2 pi (c + d (t - (a + b) / 2))) dt, with
// p_i(t) = cubics[4i] + cubics[4i+1] t + cubics[4i+2] t^2 + cubics[4i+3] t^3; c is the
// phase (turns) at the span's midpoint, d the frequency in cycles per unit of t. A NaN
// frequency gives NaN values. [audio thread]
std::array<double, 4> sine_weighted_cubic_integrals(double a, double b, double c, double d,
                                                    const std::array<double, 16>& cubics) noexcept;

}  // namespace synth
