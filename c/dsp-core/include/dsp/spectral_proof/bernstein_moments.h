#pragma once
// Certified Fourier moments of the degree-7 Bernstein basis: enclosures of
// M_j(X) = integral over [0, 1] of C(7, j) t^j (1 - t)^(7 - j) e^(i X t) dt, j = 0..7,
// by their power series with a geometric tail bound, for an angle X in radians.

#include <array>
#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"
#include "dsp/phasor_ball.h"

namespace dsp {

struct BernsteinMoments {
  std::uint64_t ok = 0;  // 1: every moment is within the tolerance
  std::array<ComplexBox, 8> moments{};
  std::uint32_t terms = 0;  // series terms used
};

// ok = 0 with terms 0 for a non-finite X or a tolerance that is not finite and positive;
// 128 terms at most. Never allocates. [any thread]
BernsteinMoments bernstein_fourier_moments(Enclosure x, double tolerance) noexcept;

// The sums widened by the geometric tail after term n (the terms' ratio is at most
// m / (n + 1) for m = |X|), when every widened part has a radius within the tolerance.
// [any thread]
std::optional<std::array<ComplexBox, 8>> accept_moment_tail(const std::array<ComplexBox, 8>& terms,
                                                            const std::array<ComplexBox, 8>& sums,
                                                            double m, std::uint32_t n,
                                                            double tolerance) noexcept;

}  // namespace dsp
