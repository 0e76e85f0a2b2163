/*
 * Supplies two enclosure sums for the moment tree: the mean of one lane from two nodes, and the
 * product of a cell's coefficients with one matrix row. Exact zeros are kept apart so that they do
 * not pick up rounding width.
 */
#include "dsp/periodic/moment_tree/bernstein.h"

#include "dsp/invariant.h"

namespace dsp {

Enclosure bernstein_pair_average(const Lanes8& a, const Lanes8& b, std::size_t i) noexcept {
  if (i > 7) invariant_failure("a Bernstein lane index is at most 7");
  Enclosure sum;
  // Adding an exact zero changes nothing, so the other lane is taken as it is and avoids the
  // outward step of an addition.
  if (a[i].is_exact_zero()) {
    sum = b[i];
  } else if (b[i].is_exact_zero()) {
    sum = a[i];
  } else {
    sum = Enclosure::add(a[i], b[i]);
  }
  if (sum.is_exact_zero()) return {0.0, 0.0};
  return Enclosure::sparse_scale(sum, 0.5);
}

Enclosure bernstein_row_dot(const std::array<double, 8>& points, const MomentMatrix& matrix,
                            std::size_t row) noexcept {
  if (row > 7) invariant_failure("a moment matrix row is at most 7");
  Enclosure sum{0.0, 0.0};
  for (std::size_t j = 0; j < 8; ++j) {
    const double p = points[j];
    Enclosure term{0.0, 0.0};
    // A skipped term stays exactly zero, so a cell of zeros yields an exact zero rather than a
    // tiny interval around it.
    if (p != 0.0 && !matrix[row][j].is_exact_zero()) {
      term = Enclosure::mul(Enclosure::point(p), matrix[row][j]);
    }
    sum = Enclosure::sparse_add(sum, term);
  }
  return sum;
}

}  // namespace dsp
