/*
 * Turns periodic samples into one degree-7 polynomial per cell, passing through the eight samples
 * around it. Each node's Lagrange basis is expanded into powers of x, and the matrix of these,
 * indexed by node and then power, is applied to the samples of each cell.
 */
#include "dsp/periodic/table.h"

#include "dsp/invariant.h"

namespace dsp {

// Node j sits at x = j - 3, so basis k is 1 at x = k - 3 and 0 at the other seven nodes.
std::array<double, 8> lagrange8_basis(std::size_t k) noexcept {
  if (k > 7) invariant_failure("a Lagrange-8 node index is at most 7");
  std::array<double, 8> num{1, 0, 0, 0, 0, 0, 0, 0};
  double den = 1.0;
  std::size_t degree = 0;
  for (std::size_t j = 0; j < 8; ++j) {
    if (j == k) continue;
    const double d = static_cast<double>(j) - 3.0;
    // num x (x - d): the new top coefficient is the old top one.
    ++degree;
    num[degree] = num[degree - 1];
    // Runs downward because num[m - 1] must still hold its old value.
    for (std::size_t m = degree - 1; m >= 1; --m) num[m] = num[m - 1] - num[m] * d;
    num[0] = num[0] * -d;
    den = den * (static_cast<double>(k) - static_cast<double>(j));
  }
  for (double& v : num) v = v / den;
  return num;
}

InterpolationMatrix lagrange8_matrix() noexcept {
  InterpolationMatrix m{};
  for (std::size_t j = 0; j < 8; ++j) m[j] = lagrange8_basis(j);
  return m;
}

std::vector<CellPolynomial> interpolate_periodic_table(std::size_t cells,
                                                       std::span<const double> samples,
                                                       std::uint64_t mask,
                                                       const InterpolationMatrix& m) {
  std::vector<CellPolynomial> out(cells);
  for (std::size_t e = 0; e < cells; ++e) {
    std::array<double, 8> y{};
    for (std::size_t j = 0; j < 8; ++j) {
      // Unsigned wraparound makes the mask work below zero: cell 0 with j = 0 and mask 7 reads
      // sample 5.
      const std::uint64_t index = (static_cast<std::uint64_t>(e) + j - 3) & mask;
      if (index >= samples.size()) invariant_failure("a table index lies past the samples");
      y[j] = samples[index];
    }
    CellPolynomial& cell = out[e];
    // Node 3 is x = 0, so the constant term is the sample itself, without rounding.
    cell.c[0] = y[3];
    for (std::size_t p = 1; p < 8; ++p) {
      double sum = m[0][p] * y[0] + 0.0;
      for (std::size_t j = 1; j < 8; ++j) sum = sum + m[j][p] * y[j];
      cell.c[p] = sum;
    }
  }
  return out;
}

}  // namespace dsp
