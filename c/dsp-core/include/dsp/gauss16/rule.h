#pragma once
// The 16-point Gauss-Legendre rule on sub-intervals of [0, 1] and the degree-7 Bernstein
// basis, both as certified enclosures.

#include <array>
#include <cstddef>
#include <optional>

#include "dsp/enclosure.h"

namespace dsp {

struct GaussNode {
  Enclosure node;
  Enclosure weight;
  friend bool operator==(const GaussNode&, const GaussNode&) = default;
};

// Node `index` (0..=15, larger aborts) of the rule mapped onto [a, b] with its weight
// scaled by b - a; absent unless a and b are finite and 0 <= a < b <= 1. [any thread]
std::optional<GaussNode> gauss16_node(std::size_t index, double a, double b) noexcept;

// The binomial coefficients C(7, k).
inline constexpr std::array<double, 8> kBinomials7 = {1, 7, 21, 35, 35, 21, 7, 1};

// t^j and (1 - t)^j for j = 0..7, as enclosures.
using PowerTable = std::array<Enclosure, 8>;

// C(7, k) t^k (1 - t)^(7 - k) from the power tables, within [0, 1]; k above 7 aborts.
// [any thread]
Enclosure bernstein_basis_value(const std::array<double, 8>& binomials, const PowerTable& t,
                                const PowerTable& u, std::size_t k) noexcept;

// The eight degree-7 Bernstein basis values for every t in [a, b] (callers pass a <= b);
// absent for a parameter outside [0, 1], a non-finite parameter or a non-finite bound.
// [any thread]
std::optional<std::array<Enclosure, 8>> bernstein_basis_degree7(double a, double b) noexcept;

}  // namespace dsp
