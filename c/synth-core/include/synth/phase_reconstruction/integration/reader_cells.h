#pragma once
// The parts of the reader-polynomial route around the closed-form cell solve: which table
// cell a panel's read lies strictly inside, the control radius and widening of the summed
// channels, and the final tolerance check.

#include <array>
#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"
#include "synth/phase_reconstruction/integration/panel_support.h"

namespace synth {

// n mod m in [0, |m|); m = 0, or n = INT64_MIN with m = -1, aborts. [any thread]
std::int64_t euclid_remainder(std::int64_t n, std::int64_t m) noexcept;

// The cell L of a table of `size` cells that the read phase [x_lo, x_hi] (turns) lies
// strictly inside; none when the size is not a power of two, the read touches a cell
// boundary or grid point, or spans more than one cell. [any thread]
std::optional<std::int64_t> strict_reader_cell(std::uint64_t size, double x_lo,
                                               double x_hi) noexcept;

// R = b + |[c, d]| x Q as an upper bound; none for a non-finite or negative input or result.
std::optional<double> reader_control_radius(double b, double c, double d,
                                            double quadrature_bound) noexcept;

// Each channel widened by the mass weight's share of R; false when a share is not finite
// and not negative. With R = 0 each channel still passes through the sum with [-0, 0].
bool widen_by_control_radius(Channels& channels, const Channels& weights, double r) noexcept;

// Each channel's bounds finite and its radius (mid as a point, differences rounded up) at
// most its tolerance.
bool channels_within_tolerance(const Channels& channels,
                               const std::array<double, 8>& tolerances) noexcept;

}  // namespace synth

namespace synth {

struct TruncationBound {
  bool ok = false;
  double bound = 0.0;
};

// (ok, |value|) with ok for +-0 or a positive finite value.
TruncationBound truncation_answer(double value) noexcept;

// The first neglected term of a composed signal truncated after t^23: the upper bound of
// (sum over k of |s_k| v_(24 - k)) x rho^24, with s the 25 composed coefficients and v the
// 25 coefficients of the control polynomial composed with the phase majorant. [any thread]
TruncationBound truncation_tail_bound(const std::array<dsp::Enclosure, 25>& s,
                                      const std::array<dsp::Enclosure, 25>& v, double rho) noexcept;

}  // namespace synth
