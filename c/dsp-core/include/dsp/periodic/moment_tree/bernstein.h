#pragma once
// The two lane steps of the moment tree's Bernstein transform.

#include <array>
#include <cstddef>

#include "dsp/enclosure.h"
#include "dsp/periodic/affine_moments.h"

namespace dsp {

// (A_i + B_i) / 2, exact zeros kept; i above 7 aborts. [any thread]
Enclosure bernstein_pair_average(const Lanes8& a, const Lanes8& b, std::size_t i) noexcept;

// Sum over j of points_j x matrix[row][j], exact zeros kept; a NaN point counts as the
// whole line; row above 7 aborts. [any thread]
Enclosure bernstein_row_dot(const std::array<double, 8>& points, const MomentMatrix& matrix,
                            std::size_t row) noexcept;

}  // namespace dsp
