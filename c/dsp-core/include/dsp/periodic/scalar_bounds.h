#pragma once
// Midpoint-radius conversions and one-sided error bounds, every rounding a one-unit step.

#include <array>
#include <optional>

#include "dsp/phasor_ball.h"

namespace dsp {

// A ball holding e^(2 pi i theta) for every theta in [c, d] cycles, for a rate of 2 pi
// enclosed by [k1, k2]; absent when the midpoint is not finite or its sine and cosine are
// not available. The radius is at most 4. [any thread]
std::optional<PhasorBall> phase_rotation_enclosure(double k1, double k2, double c,
                                                   double d) noexcept;

// [a, b] as midpoint 0.5 b + 0.5 a and the larger of the outward-stepped half-widths; a
// NaN bound or an unordered difference gives an infinite radius. [any thread]
MidpointRadius midpoint_radius(double a, double b) noexcept;

// A one-sided error bound accumulated from a value bound v, a product bound p x q, a
// degree term d, a relative factor r and a width w (all expected non-negative); at least
// 128 subnormal steps. [any thread]
double evaluation_error_bound(double v, double p, double q, double d, double r, double w) noexcept;

// Raises value and slope to at least sum |c_k| and sum k |c_k| of one polynomial of degree
// 7 (every nonzero term and partial sum rounded up one step; zero terms add nothing), the
// bounds of |p| and |p'| on the unit interval. False, leaving both, for a non-finite
// coefficient. The one bound of cell polynomials and generation pieces. [any thread]
bool raise_coefficient_bounds(const std::array<double, 8>& c, double& value,
                              double& slope) noexcept;

}  // namespace dsp
