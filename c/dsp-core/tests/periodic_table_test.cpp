/*
 * Checks eight-point polynomial interpolation of a periodic table, then two interval helpers that
 * work on lanes and rows. Basis coefficients are compared with their values at the nodes and with
 * exact rationals built here by exact_basis. The basis matrix then feeds
 * interpolate_periodic_table, whose cells must wrap round the table and pass through the samples.
 * The last tests look at how zeros, NaN and outward rounding travel through a pair average and a
 * dot product.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/enclosure.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/periodic/moment_tree/bernstein.h"
#include "dsp/periodic/table.h"

namespace dsp {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Horner's scheme with c[0] as the constant term. The index is unsigned, so the
// test-then-decrement loop visits 7 down to 0 and stops without comparing against a negative
// number.
double evaluate(const std::array<double, 8>& c, double x) {
  double y = 0;
  for (std::size_t m = 8; m-- > 0;) y = y * x + c[m];
  return y;
}

// The exact coefficients of the basis polynomial of node k - 3 over the nodes -3..4.
std::array<mpq_class, 8> exact_basis(std::size_t k) {
  // Builds the product of (x - d) over the other seven nodes, lowest power first, and divides by
  // its value at node k - 3. For k = 3 both the constant term and den are 144, which gives a
  // constant coefficient of exactly 1.
  std::array<mpq_class, 8> num{};
  num[0] = 1;
  mpq_class den = 1;
  for (std::size_t j = 0; j < 8; ++j) {
    if (j == k) continue;
    const mpq_class d = static_cast<long>(j) - 3;
    // Multiplies by (x - d) in place. Going from the highest power down keeps num[m - 1] at its
    // old value until it has been read, so num[0] must be updated last.
    for (std::size_t m = 7; m >= 1; --m) num[m] = num[m - 1] - num[m] * d;
    num[0] = -num[0] * d;
    den *= static_cast<long>(k) - static_cast<long>(j);
  }
  for (mpq_class& v : num) v /= den;
  return num;
}

TEST(Lagrange8Basis, InterpolatesItsNodes) {
  // Index 3 is the node at 0, where the basis polynomial equals its constant term, so this one is
  // compared without a tolerance.
  EXPECT_EQ(lagrange8_basis(3)[0], 1.0);
  for (std::size_t k = 0; k < 8; ++k) {
    const auto c = lagrange8_basis(k);
    for (std::size_t j = 0; j < 8; ++j) {
      const double at = evaluate(c, static_cast<double>(j) - 3.0);
      EXPECT_NEAR(at, j == k ? 1.0 : 0.0, 1e-12) << "basis " << k << " at node " << j;
    }
  }
}

TEST(Lagrange8Basis, CertifiedCoefficientsHoldTheExactOnesAndTheBinary64Ones) {
  for (std::size_t k = 0; k < 8; ++k) {
    const auto certified = lagrange8_basis_certified(k);
    const auto plain = lagrange8_basis(k);
    const auto exact = exact_basis(k);
    for (std::size_t m = 0; m < 8; ++m) {
      const Enclosure e = certified[m];
      // A double converts to mpq_class without rounding, so these comparisons are exact.
      EXPECT_TRUE(mpq_class(e.lower) <= exact[m] && exact[m] <= mpq_class(e.upper))
          << k << " " << m << ": " << e;
      EXPECT_TRUE(e.lower <= plain[m] && plain[m] <= e.upper) << k << " " << m << ": " << e;
      // The bounds must differ even where the coefficient is exactly 0 or 1.
      EXPECT_LT(e.lower, e.upper);
    }
  }
}

TEST(PeriodicTable, StencilsWrapAroundTheTable) {
  // With one unit sample, cell 0's coefficients are the basis of that sample's tap: taps
  // 0..7 of cell 0 read samples 5, 6, 7, 0, 1, 2, 3, 4.
  const InterpolationMatrix m = lagrange8_matrix();
  // Inverse of the tap order: sample q sits at tap (q + 3) % 8, so sample 5 is tap 0.
  constexpr std::size_t kTapOfSample[8] = {3, 4, 5, 6, 7, 0, 1, 2};
  for (std::size_t q = 0; q < 8; ++q) {
    std::vector<double> samples(8, 0.0);
    samples[q] = 1.0;
    const auto cells = interpolate_periodic_table(8, samples, 7, m);
    ASSERT_EQ(cells.size(), 8u);
    const std::size_t tap = kTapOfSample[q];
    EXPECT_EQ(cells[0].c[0], tap == 3 ? 1.0 : 0.0) << q;
    for (std::size_t p = 1; p < 8; ++p) EXPECT_EQ(cells[0].c[p], m[tap][p]) << q << " " << p;
    // The last cell's stencil runs past the end: samples 4..7, then 0..3.
    const std::size_t last_tap = (q + 8 - 4) % 8;
    for (std::size_t p = 1; p < 8; ++p) EXPECT_EQ(cells[7].c[p], m[last_tap][p]) << q << " " << p;
  }
}

TEST(PeriodicTable, CellsReproduceTheirSamples) {
  std::vector<double> samples(64);
  for (std::size_t j = 0; j < 64; ++j) {
    samples[j] = std::sin(2 * std::numbers::pi * static_cast<double>(j) / 64.0) + 0.25;
  }
  const auto cells = interpolate_periodic_table(64, samples, 63, lagrange8_matrix());
  for (std::size_t e = 0; e < 64; ++e) {
    EXPECT_EQ(cells[e].c[0], samples[e]);
    for (int off = -3; off <= 4; ++off) {
      // Adding 64 first keeps the index from going below zero: cell 0 at offset -3 reads sample
      // 61.
      EXPECT_NEAR(evaluate(cells[e].c, off), samples[(e + 64 + off) % 64], 1e-12)
          << e << " " << off;
    }
  }
  // The eight basis polynomials sum to 1, so on constant data the higher coefficients cancel down
  // to rounding error.
  const std::vector<double> constant(16, 0.75);
  for (const CellPolynomial& cell :
       interpolate_periodic_table(16, constant, 15, lagrange8_matrix())) {
    EXPECT_EQ(cell.c[0], 0.75);
    for (std::size_t p = 1; p < 8; ++p) EXPECT_NEAR(cell.c[p], 0.0, 1e-14);
  }
}

TEST(PeriodicTableDeathTest, MaskPastTheSamplesAborts) {
  const std::vector<double> samples(8, 1.0);
  // A mask of 15 would let the wrapped index reach sample 15 of a table of 8.
  EXPECT_DEATH(interpolate_periodic_table(8, samples, 15, lagrange8_matrix()), "past the samples");
  EXPECT_DEATH(lagrange8_basis(8), "at most 7");
}

TEST(BernsteinTransformLanes, PairAverage) {
  // Each index is a separate case: 0 has a zero partner, 1 averages 1 and 3, 2 adds signed zeros,
  // and 3 holds a NaN bound.
  Lanes8 a{}, b{};
  a[0] = {1, 1};
  a[1] = {1, 1};
  b[1] = {3, 3};
  a[2] = {0, 0};
  b[2] = {-0.0, 0.0};
  a[3] = {1, kNaN};
  b[3] = {1, 1};
  // A zero partner passes the other lane through the sum unwidened; the halving still
  // rounds outward.
  EXPECT_EQ(bernstein_pair_average(a, b, 0),
            (Enclosure{std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0)}));
  const Enclosure two = bernstein_pair_average(a, b, 1);
  EXPECT_LT(two.lower, 2.0);
  EXPECT_GT(two.upper, 2.0);
  EXPECT_LT(two.upper - two.lower, 1e-14);
  EXPECT_EQ(bernstein_pair_average(a, b, 2), (Enclosure{0, 0}));
  EXPECT_EQ(bernstein_pair_average(a, b, 3), Enclosure::whole());
}

TEST(BernsteinTransformLanes, RowDot) {
  MomentMatrix matrix{};
  // All points are zero here, so even unbounded matrix entries must contribute nothing and the sum
  // stays exactly zero.
  matrix[2].fill(Enclosure::whole());
  EXPECT_EQ(bernstein_row_dot({}, matrix, 2), (Enclosure{0, 0}));
  std::array<double, 8> points{};
  points[4] = kNaN;
  matrix[3].fill({1, 1});
  EXPECT_EQ(bernstein_row_dot(points, matrix, 3), Enclosure::whole());
  points = {1, 2, 3, 4, 5, 6, 7, 8};
  // The zero entry drops point 6 from 1 + 2 + ... + 8 = 36, leaving 30 strictly inside the widened
  // sum.
  matrix[3][5] = {0, 0};
  const Enclosure sum = bernstein_row_dot(points, matrix, 3);
  EXPECT_LT(sum.lower, 30.0);
  EXPECT_GT(sum.upper, 30.0);
}

}  // namespace
}  // namespace dsp
