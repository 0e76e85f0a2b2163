/*
 * Checks enclosures of degree-7 polynomials and of Bernstein basis functions against exact
 * arithmetic. A double converts to a GMP rational without rounding, so a containment check
 * compares true values and a failure cannot come from the test's own arithmetic. Hand-picked cases
 * pin down edge results and refused arguments, while loops with fixed seeds draw cells, intervals
 * and offsets and evaluate the same polynomial both ways. The storage layout of enclosure rows is
 * checked by size alone.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/periodic/bernstein_expansion.h"
#include "dsp/periodic/cell_taylor/bounds.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiny = 4.9406564584124654e-324;

// Both bounds must be finite, because a rational can represent neither an infinity nor a NaN.
bool holds(Enclosure e, const mpq_class& x) {
  return mpq_class(e.lower) <= x && x <= mpq_class(e.upper);
}

// Horner's rule from c[7] down to c[0], in rationals, so no step rounds. The coefficients {2, 1,
// 3, 0.5} at u = 2 give ((0.5 * 2 + 3) * 2 + 1) * 2 + 2 = 20.
mpq_class exact_value(const CellPolynomial& cell, const mpq_class& u) {
  mpq_class acc(cell.c[7]);
  for (int k = 6; k >= 0; --k) acc = acc * u + mpq_class(cell.c[static_cast<std::size_t>(k)]);
  return acc;
}

CellPolynomial random_cell(base::SplitMix64& rng) {
  CellPolynomial cell;
  // The exponent runs from -10 to 9, so one cell mixes coefficients of very different size and
  // both signs.
  for (double& c : cell.c)
    c = std::ldexp(rng.next_unit() - 0.5, static_cast<int>(rng.next() % 20) - 10);
  return cell;
}

const CellPolynomial kConstantTwo{{2, 0, 0, 0, 0, 0, 0, 0}};
const CellPolynomial kSeventh{{0, 0, 0, 0, 0, 0, 0, 1}};

TEST(CellPolynomialEnclosure, EdgeCases) {
  // The neighbours of 2 on either side. The gap below is 2^-52 and the gap above 2^-51, since the
  // spacing of doubles doubles at a power of two.
  const Enclosure around_two{std::nextafter(2.0, 0.0), std::nextafter(2.0, 3.0)};
  // At x = [0, 0] the higher coefficients drop out, so {2, 1, 3, 0.5} must give the same bits as
  // the constant 2. A NaN coefficient or an infinite end leaves nothing to bound, and the answer
  // is the whole line.
  const struct {
    CellPolynomial cell;
    Enclosure x;
    Enclosure expected;
  } cases[] = {
      {kConstantTwo, {0, 1}, around_two},
      {kConstantTwo, {0, 0}, around_two},
      {{{2, 1, 3, 0.5, 0, 0, 0, 0}}, {0, 0}, around_two},
      {{{1, kNaN, 0, 0, 0, 0, 0, 0}}, {0, 1}, Enclosure::whole()},
      {kConstantTwo, {-kInf, 0}, Enclosure::whole()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_text(c.x));
    EXPECT_EQ(cell_polynomial_enclosure(c.cell, c.x), c.expected);
  }
  // u^7 covers exactly [0, 1] here. Outward rounding must push both ends past that range, but by
  // no more than a few subnormal steps below and 1e-14 above.
  const Enclosure u7 = cell_polynomial_enclosure(kSeventh, {0, 1});
  EXPECT_LT(u7.lower, 0.0);
  EXPECT_GT(u7.lower, -100 * kTiny);
  EXPECT_GT(u7.upper, 1.0);
  EXPECT_LT(u7.upper, 1.0 + 1e-14);
}

// The enclosure over x holds the exact value at x's ends and at a point inside.
TEST(CellPolynomialEnclosure, ContainsExactValuesInside) {
  base::SplitMix64 rng(11);
  for (int i = 0; i < 300; ++i) {
    const CellPolynomial cell = random_cell(rng);
    const double lo = rng.next_unit();
    const double hi = lo + (1 - lo) * rng.next_unit();
    const Enclosure e = cell_polynomial_enclosure(cell, {lo, hi});
    // The midpoint is formed in rationals, so it lies between the ends even when lo and hi are
    // neighbouring doubles.
    const mpq_class ends[] = {mpq_class(lo), mpq_class(hi), mpq_class((mpq_class(lo) + hi) / 2)};
    for (const mpq_class& u : ends) {
      EXPECT_TRUE(holds(e, exact_value(cell, u))) << i;
    }
  }
}

TEST(CellTaylorShift, PointShifts) {
  const CellPolynomial cell{{0.5, -1, 2, 0, 3, -0.25, 1e-3, 7}};
  // Expanding about 0 changes nothing, so the coefficients must come back as points, without the
  // widening that ordinary enclosure arithmetic adds.
  const auto at_zero = cell_taylor_shift(cell, {0, 0});
  ASSERT_TRUE(at_zero.has_value());
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ((*at_zero)[k], Enclosure::point(cell.c[k]));

  // (1 + s)^7 has the binomial coefficients 1, 7, 21, 35, 35, 21, 7, 1.
  const auto at_one = cell_taylor_shift(kSeventh, {1, 1});
  ASSERT_TRUE(at_one.has_value());
  const double binomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  for (std::size_t j = 0; j < 8; ++j) {
    EXPECT_TRUE(holds((*at_one)[j], mpq_class(binomial[j]))) << j;
    EXPECT_LT((*at_one)[j].upper - (*at_one)[j].lower, 1e-12) << j;
  }
  // The leading coefficient of a shift is c[7] itself, so it has to stay an exact point.
  EXPECT_EQ((*at_one)[7], (Enclosure{1, 1}));
}

TEST(CellTaylorShift, RefusedInputs) {
  // The ends of x must be finite and lie in [0, 1], and the coefficients must be finite. In the
  // last row S_6 = c[6] + 7 c[7] = 8e308, beyond the largest double of about 1.8e308.
  const struct {
    CellPolynomial cell;
    Enclosure x;
  } cases[] = {
      {kSeventh, {-0.1, 0.5}},
      {kSeventh, {0.5, 1.5}},
      {kSeventh, {kNaN, 0.5}},
      {kSeventh, {0, kInf}},
      {{{0, 0, kInf, 0, 0, 0, 0, 0}}, {0, 1}},
      {{{0, 0, 0, 0, 0, 0, 0, kNaN}}, {0, 1}},
      // Finite inputs whose shift overflows.
      {{{0, 0, 0, 0, 0, 0, 1e308, 1e308}}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_text(c.x));
    EXPECT_EQ(cell_taylor_shift(c.cell, c.x), std::nullopt);
  }
}

// p(xi + s) = sum S_j s^j for xi in x: the shifted sum at s holds the exact p(xi + s).
TEST(CellTaylorShift, ShiftedCoefficientsHoldTheExactValues) {
  base::SplitMix64 rng(5);
  for (int i = 0; i < 200; ++i) {
    const CellPolynomial cell = random_cell(rng);
    const double lo = rng.next_unit();
    const double hi = lo + (1 - lo) * rng.next_unit() * 0.1;
    const auto shifted = cell_taylor_shift(cell, {lo, hi});
    ASSERT_TRUE(shifted.has_value());
    const mpq_class xi = (mpq_class(lo) + hi) / 2;
    // s is not negative, so its powers are not either, and lower bounds can be summed with lower
    // bounds. A negative s would need the ends swapped for odd powers.
    const mpq_class s = mpq_class(rng.next_unit()) / 4;
    // The enclosure of sum S_j s^j, bounded in exact rationals.
    mpq_class lower = 0, upper = 0, power = 1;
    for (const Enclosure& e : *shifted) {
      lower += mpq_class(e.lower) * power;
      upper += mpq_class(e.upper) * power;
      power *= s;
    }
    const mpq_class exact = exact_value(cell, xi + s);
    EXPECT_LE(lower, exact) << i;
    EXPECT_GE(upper, exact) << i;
  }
}

// A row takes 16 bytes per enclosure, two doubles: 2047 * 16 = 32752. The accepted counts tested
// are 1 and 2047; zero, 2048 and the largest 64-bit count are refused.
TEST(EnclosureRowLayout, Shapes) {
  EXPECT_EQ(enclosure_row_layout(0), std::unexpected(StorageLayoutError::InvalidShape));
  EXPECT_EQ(enclosure_row_layout(2048), std::unexpected(StorageLayoutError::InvalidShape));
  EXPECT_EQ(enclosure_row_layout(~std::uint64_t{0}),
            std::unexpected(StorageLayoutError::InvalidShape));
  EXPECT_EQ(enclosure_row_layout(1), (EnclosureRowLayout{1, 16}));
  EXPECT_EQ(enclosure_row_layout(2047), (EnclosureRowLayout{2047, 32752}));
}

TEST(BernsteinBasisExpansion, RefusedArguments) {
  const struct {
    std::size_t k;
    double a, b;
  } cases[] = {{8, 0, 1},      {0, -0.1, 1},   {0, 0, 1.5},
               {3, kNaN, 0.5}, {3, 0.5, kNaN}, {3, -kInf, 0.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(bernstein_basis_expansion(c.k, c.a, c.b), std::nullopt) << c.k << " " << c.a;
  }
}

TEST(BernsteinBasisExpansion, WholePanelAndMidpoint) {
  const auto whole = bernstein_basis_expansion(0, 0, 1);
  ASSERT_TRUE(whole.has_value());
  EXPECT_LE((*whole)[0].lower, 0.0);
  EXPECT_GE((*whole)[0].upper, 1.0);
  // B_3(0.5) = C(7,3) / 2^7 = 35/128, and slot 0 holds the value at the panel's own point.
  const auto mid = bernstein_basis_expansion(3, 0.5, 0.5);
  ASSERT_TRUE(mid.has_value());
  EXPECT_TRUE(holds((*mid)[0], mpq_class(35, 128)));
  EXPECT_LT((*mid)[0].upper - (*mid)[0].lower, 1e-14);
}

// For a point panel, sum slot_m h^m holds the exact B_k(a + h), and slot 8 stays zero.
TEST(BernsteinBasisExpansion, PointPanelsHoldTheExactBasis) {
  base::SplitMix64 rng(3);
  for (int i = 0; i < 200; ++i) {
    const std::size_t k = rng.next() % 8;
    const double a = rng.next_unit();
    const auto poly = bernstein_basis_expansion(k, a, a);
    ASSERT_TRUE(poly.has_value());
    // B_k has degree 7, so a point panel needs slots 0 to 7 and nothing may leak into the next
    // one.
    EXPECT_TRUE((*poly)[8].is_exact_zero());
    const mpq_class h = mpq_class(rng.next_unit() - 0.5) / 8;
    mpq_class lower = 0, upper = 0, power = 1;
    for (const Enclosure& e : *poly) {
      // h can be negative, and a negative power reverses the interval: [1, 2] times -1/16 is
      // [-2/16, -1/16]. The lower sum then has to take the upper bound.
      lower += (power >= 0 ? mpq_class(e.lower) : mpq_class(e.upper)) * power;
      upper += (power >= 0 ? mpq_class(e.upper) : mpq_class(e.lower)) * power;
      power *= h;
    }
    const mpq_class s = a + h;
    static constexpr int kBinomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
    // Builds C(7,k) s^k (1 - s)^(7-k) factor by factor; for k = 7 the second loop does not run.
    mpq_class exact = kBinomial[k];
    for (std::size_t m = 0; m < k; ++m) exact *= s;
    for (std::size_t m = k; m < 7; ++m) exact *= 1 - s;
    EXPECT_LE(lower, exact) << i;
    EXPECT_GE(upper, exact) << i;
  }
}

}  // namespace
}  // namespace dsp
