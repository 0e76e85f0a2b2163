/*
 * Checks interval versions of polynomial shifts, scalings and derivatives against exact rational
 * sums. The random test compares the per-column and packed routes with each other and with
 * exact_scaled, while the fixed cases pin down zeros, degree 0, the origin and NaN bit for bit.
 * The last test covers the widening of four channel values by the size of their derivatives. Term
 * cells are filled as they are used, so a route that is to be tested from scratch needs cells of
 * its own.
 */
#include "synth/phase_reconstruction/integration/channel_products.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace synth {
namespace {

using dsp::Enclosure;
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

bool contains(const Enclosure& e, const mpq_class& q) {
  // A finite double turns into a rational without rounding, so the comparison is exact. The bounds
  // must be finite, as a rational cannot hold an infinity or a NaN.
  return mpq_class(e.lower) <= q && q <= mpq_class(e.upper);
}

mpq_class binomial(unsigned n, unsigned k) {
  mpz_class c;
  mpz_bin_uiui(c.get_mpz_t(), n, k);
  return mpq_class(c);
}

// Exact sum over n of C(n, k) q_n x^(n - k) h^k with point coefficients.
mpq_class exact_scaled(const ControlCoefficients& q, unsigned degree, unsigned k, double x,
                       double h) {
  // Reads just the lower bounds, so the coefficients must be points. With q = (1, 2, 3), degree 2,
  // k = 1 and x = h = 0.5 the sum is 2 + 2 * 3 * 0.5 = 5, and the factor h makes it 2.5.
  mpq_class total = 0;
  for (unsigned n = k; n <= degree; ++n) {
    mpq_class term = binomial(n, k) * mpq_class(q[n].lower);
    for (unsigned i = 0; i < n - k; ++i) term *= mpq_class(x);
    total += term;
  }
  for (unsigned i = 0; i < k; ++i) total *= mpq_class(h);
  return total;
}

void random_channel(std::mt19937_64& rng, unsigned degree, OwnedChannel& c) {
  std::uniform_real_distribution<double> d(-2.0, 2.0);
  c.degree = degree;
  for (unsigned n = 0; n <= degree; ++n) c.coefficients[n] = Enclosure::point(d(rng));
  if (degree >= 3) c.coefficients[2] = {0.0, 0.0};  // an exact zero term
}

TEST(ChannelProducts, ReExpansionsContainTheExactValues) {
  // The fixed seed gives the same coefficients and points on each run, so a failure can be
  // repeated.
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (unsigned degree : {1u, 2u, 7u, 19u}) {
    for (int trial = 0; trial < 6; ++trial) {
      OwnedChannel c;
      random_channel(rng, degree, c);
      const double x = d(rng);
      // Maps the range from -1 to 1 onto 0 to 1, so h is never negative.
      const double h = 0.5 * (d(rng) + 1.0);
      const ChannelView view = c.view();
      const auto per = ChannelProducts::scaled_coefficients(view, {x, x}, {h, h}, false);
      OwnedChannel fresh;  // own cells: the packed route fills them anew
      fresh.coefficients = c.coefficients;
      fresh.degree = degree;
      const auto packed = ChannelProducts::scaled_coefficients(fresh.view(), {x, x}, {h, h}, true);
      for (unsigned k = 0; k < 20; ++k) {
        // The two routes must agree in their bounds, not just both contain the exact value.
        EXPECT_EQ(per[k], packed[k]) << degree << " " << k;
        if (k > degree) {
          EXPECT_EQ(per[k], (Enclosure{0.0, 0.0}));
        } else {
          EXPECT_TRUE(contains(per[k], exact_scaled(c.coefficients, degree, k, x, h)))
              << degree << " " << k;
        }
      }
      // Value and derivative views agree with columns 0 and 1.
      std::array<TermCell, 20> value_cells{};
      // A derivative has one term fewer than its value, hence 19 cells against 20.
      std::array<TermCell, 19> derivative_cells{};
      const ChannelValueView value{&c.coefficients, &value_cells, degree};
      const ChannelDerivativeView slope{&c.coefficients, &derivative_cells, degree};
      // With h = 1 the factor h^k drops out, which leaves the plain shifted coefficient.
      EXPECT_TRUE(contains(ChannelProducts::value(value, 0, {x, x}),
                           exact_scaled(c.coefficients, degree, 0, x, 1.0)));
      EXPECT_TRUE(contains(ChannelProducts::derivative(slope, 1, {x, x}),
                           exact_scaled(c.coefficients, degree, 1, x, 1.0)));
      EXPECT_EQ(ChannelProducts::derivative(slope, 1, {x, x}),
                ChannelProducts::shifted_coefficient(view, 1, {x, x}));
    }
  }
}

TEST(ChannelProducts, ZerosDegreeZeroAndTheOriginStayExact) {
  OwnedChannel c;
  c.degree = 4;
  c.coefficients[0] = {1.0, 1.0};
  c.coefficients[3] = {0.5, 0.5};
  const ChannelView view = c.view();
  EXPECT_EQ(ChannelProducts::shifted_coefficient(view, 5, {0.3, 0.3}), (Enclosure{0.0, 0.0}));
  // Coefficients 1, 2 and 4 are zero: their terms stay exactly zero.
  EXPECT_EQ(ChannelProducts::term(c.coefficients, 4, 2), (Enclosure{0.0, 0.0}));
  EXPECT_EQ(ChannelProducts::shifted_coefficient(view, 4, {0.3, 0.3}), (Enclosure{0.0, 0.0}));
  // At x = 0 column k is its own cell (k, k) widened once, and the cells down to it fill.
  const Enclosure at_zero = ChannelProducts::shifted_coefficient(view, 3, {0.0, 0.0});
  EXPECT_EQ(at_zero, (Enclosure{dsp::next_down(0.5), dsp::next_up(0.5)}));
  // The cells form a triangle in which row n starts at n(n + 1) / 2, so cell (4, 3) is 10 + 3 = 13
  // and cell (3, 3) is 6 + 3 = 9.
  EXPECT_TRUE(c.cells[4 * 5 / 2 + 3].filled());
  EXPECT_TRUE(c.cells[3 * 4 / 2 + 3].filled());

  // h = [0, 0]: B0 = T0 widened by one ulp, the rest exact zeros.
  const auto t = ChannelProducts::shifted_coefficients(view, {0.25, 0.25}, false);
  const auto b = ChannelProducts::scaled_coefficients(view, {0.25, 0.25}, {0.0, 0.0}, true);
  EXPECT_EQ(b[0], (Enclosure{dsp::next_down(t[0].lower), dsp::next_up(t[0].upper)}));
  for (int k = 1; k < 20; ++k) EXPECT_EQ(b[k], (Enclosure{0.0, 0.0}));

  // Degree 0: q0 unchanged whatever h, and the derivative is zero.
  OwnedChannel constant;
  constant.coefficients[0] = {0.1, 0.2};
  const auto b0 =
      ChannelProducts::scaled_coefficients(constant.view(), {0.5, 0.5}, {3.0, 3.0}, true);
  EXPECT_EQ(b0[0], (Enclosure{0.1, 0.2}));
  std::array<TermCell, 19> cells{};
  EXPECT_EQ(ChannelProducts::derivative({&constant.coefficients, &cells, 0}, 1, {0.5, 0.5}),
            (Enclosure{0.0, 0.0}));

  // A NaN coefficient spreads to the whole line.
  OwnedChannel broken;
  broken.degree = 1;
  // Just the lower bound is NaN; one bad bound is enough to lose the whole interval.
  broken.coefficients[1] = {std::nan(""), 1.0};
  EXPECT_EQ(ChannelProducts::shifted_coefficient(broken.view(), 0, {0.5, 0.5}), Enclosure::whole());
}

TEST(ChannelValueEnclosures, WidenByTheDerivativeMagnitude) {
  const ControlCoefficients flat{};
  std::array<TermCell, 19> c0{}, c1{}, c2{}, c3{};
  const ChannelDerivativeView z0{&flat, &c0, 1}, z1{&flat, &c1, 1}, z2{&flat, &c2, 1},
      z3{&flat, &c3, 1};
  const double x = 0.75;
  const auto e = channel_value_enclosures({x, x, x, x}, 0.0, 1.0, z0, z1, z2, z3);
  // The derivative is zero here, so results 2 and 3 keep the point exactly, while 0 and 1 still
  // get the smallest subnormal added on each side.
  EXPECT_EQ(e[2], (Enclosure{x, x}));
  EXPECT_EQ(e[3], (Enclosure{x, x}));
  const Enclosure widened = Enclosure::add({x, x}, {-kTiny, kTiny});
  EXPECT_EQ(e[0], widened);
  EXPECT_EQ(e[1], widened);

  ControlCoefficients ramp{};
  ramp[1] = {-3.0, -3.0};
  std::array<TermCell, 19> d0{}, d1{}, d2{}, d3{};
  const ChannelDerivativeView r0{&ramp, &d0, 1}, r1{&ramp, &d1, 1}, r2{&ramp, &d2, 1},
      r3{&ramp, &d3, 1};
  // The results do not follow the order of the points: 2.0, the third point, is checked in f[1],
  // and 0.0, the second, in f[2].
  const auto f = channel_value_enclosures({std::nan(""), 0.0, 2.0, 1.0}, 0.0, 1.0, r0, r1, r2, r3);
  EXPECT_EQ(f[0], Enclosure::whole());
  // Three times the factor is about 3.3e-16, less than the 4.4e-16 from 2 to the next double, so
  // the upper bound must lie at least one double above 2.
  EXPECT_GE(f[1].upper - 2.0, 3.0 * 1.1102230246251565e-16);
  // x = 0: e2 is the widening itself.
  const Enclosure s = Enclosure::mul(ChannelProducts::derivative(r2, 1, {0.0, 1.0}).lower < 0
                                         ? Enclosure{dsp::next_down(3.0), dsp::next_up(3.0)}
                                         : Enclosure{},
                                     {1.1102230246251565e-16, 1.1102230246251565e-16});
  // The slope of -3 counts by its size: the expected interval lies close around +3.3e-16 and not
  // around zero.
  EXPECT_EQ(f[2], s);
  // The right side is exactly the next double above 1.
  EXPECT_GE(f[3].upper, 1.0 + 2.0 * 1.1102230246251565e-16);
}

}  // namespace
}  // namespace synth
