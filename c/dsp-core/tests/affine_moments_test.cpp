/*
 * Checks the enclosures of integrals of a degree 7 polynomial against the Bernstein basis, where
 * both the polynomial's argument and the basis variable run affinely along a segment. Two
 * references are used: exact rational integration, which the returned enclosures must contain, and
 * a plain floating-point quadrature, whose bits must be matched. Smaller tests cover the building
 * blocks, the refused inputs and the aborts. The random tests use fixed seeds, so a failing trial
 * number can be reproduced.
 */
#include "dsp/periodic/affine_moments.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/phasor_ball.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Doubles convert to rationals without rounding, so the comparison is exact. The ends must be
// finite, because a rational has no infinity or NaN.
bool holds(Enclosure e, const mpq_class& v) {
  return mpq_class(e.lower) <= v && v <= mpq_class(e.upper);
}

using Poly = std::vector<mpq_class>;  // coefficients from u^0

// Both inputs need at least one coefficient, or the size would be wrong: two and two coefficients
// give three.
Poly mul(const Poly& a, const Poly& b) {
  Poly out(a.size() + b.size() - 1, mpq_class(0));
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  }
  return out;
}

Poly power(const Poly& a, unsigned n) {
  Poly out{mpq_class(1)};
  for (unsigned i = 0; i < n; ++i) out = mul(out, a);
  return out;
}

// The exact integral over s from s0 to s1 of p(x(s)) B_(k,7)(s) ds, x running affinely
// from x0 to x1: with s = s0 + L u, it is L times the integral over u in [0, 1].
mpq_class exact_moment(const std::array<double, 8>& c, double x0, double x1, double s0, double s1,
                       unsigned k) {
  // Binomial coefficients of 7, the leading factors of the basis polynomials.
  static constexpr unsigned kBinomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  const mpq_class l = mpq_class(s1) - mpq_class(s0);
  const Poly x{mpq_class(x0), mpq_class(x1) - mpq_class(x0)};
  // Horner's scheme on whole polynomials: starting from c[7], each round multiplies by x(u) and
  // adds the next coefficient, ending with p(x(u)) as a polynomial in u.
  Poly p{mpq_class(c[7])};
  for (int j = 6; j >= 0; --j) {
    p = mul(p, x);
    p[0] += mpq_class(c[j]);
  }
  const Poly s{mpq_class(s0), l};
  // 1 - s is (1 - s0) - L u, so the slope changes sign.
  const Poly one_minus_s{1 - mpq_class(s0), -l};
  Poly integrand = mul(mul(p, power(s, k)), power(one_minus_s, 7 - k));
  mpq_class sum = 0;
  for (std::size_t j = 0; j < integrand.size(); ++j) {
    // The integral of u^j over [0, 1] is 1 / (j + 1).
    sum += integrand[j] / mpq_class(static_cast<long>(j + 1));
  }
  // The factor l comes from ds = L du and is negative for a reversed segment. With p = 1 over the
  // unit segment and k = 1 this is 7 x 1/56 = 1/8.
  return sum * l * kBinomial[k];
}

// The quadrature written plainly, each power a fresh product of k factors: the faster
// form must give these bits exactly.
std::optional<Lanes8> plain_bernstein_moments(const std::array<double, 8>& c, Enclosure bound,
                                              Enclosure e0, Enclosure e1, Enclosure e2,
                                              Enclosure e3) {
  // Gauss points moved to [0, 1], with weights that add up to 1. The integrand has degree 7 + 7 =
  // 14 in u, within the degree 15 that eight points integrate exactly, so apart from rounding the
  // rule has no error of its own.
  static constexpr std::array<double, 8> kNodes = {
      0.019855071751231884, 0.10166676129318661, 0.23723379504183553, 0.40828267875217505,
      0.5917173212478248,   0.7627662049581644,  0.8983332387068134,  0.9801449282487681,
  };
  static constexpr std::array<double, 8> kWeights = {
      0.05061426814518813, 0.11119051722668721, 0.15685332293894366, 0.181341891689181,
      0.181341891689181,   0.15685332293894366, 0.11119051722668721, 0.05061426814518813,
  };
  static constexpr std::array<double, 8> kBinomials = {1, 7, 21, 35, 35, 21, 7, 1};
  const auto finite = [](double x) { return x - x == 0.0; };
  const auto clamp = [](double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; };
  if (!finite(bound.lower) || !finite(bound.upper)) return std::nullopt;
  for (double cj : c) {
    if (!finite(cj)) return std::nullopt;
  }
  for (const Enclosure& e : {e0, e1, e2, e3}) {
    if (!finite(e.lower) || !finite(e.upper) || e.lower < 0.0 || e.upper > 1.0) {
      return std::nullopt;
    }
  }
  // Overlapping enclosures pass this test and can still be refused by their midpoints below: [0.4,
  // 0.8] and [0.5, 0.6] overlap, but 0.6 lies after 0.55.
  if (!(e2.lower <= e3.upper)) return std::nullopt;
  const MidpointRadius b0 = Enclosure::to_ball(e0), b1 = Enclosure::to_ball(e1);
  const MidpointRadius b2 = Enclosure::to_ball(e2), b3 = Enclosure::to_ball(e3);
  const double m0 = b0.midpoint, m1 = b1.midpoint, m2 = b2.midpoint, m3 = b3.midpoint;
  if (m2 > m3) return std::nullopt;
  const double length = m3 - m2;
  bool all_zero = true;
  for (double cj : c) all_zero = all_zero && cj == 0.0;
  // Returned after the domain checks but before any error bound, so a zero polynomial gives exact
  // zeros however wide the ends are.
  if (all_zero) return Lanes8{};
  const double rx = inflate_radius(b0.radius > b1.radius ? b0.radius : b1.radius);
  const double rs = inflate_radius(b2.radius > b3.radius ? b2.radius : b3.radius);
  // A zero radius is skipped rather than added, which avoids a needless outward step.
  double rsum = b3.radius == 0.0   ? b2.radius
                : b2.radius == 0.0 ? b3.radius
                                   : next_up(b2.radius + b3.radius);
  // The fixed allowance is added even for exact ends, so rsum is positive from here on.
  rsum = rsum == 0.0 ? 1.1102230246251568e-16 : next_up(rsum + 1.1102230246251568e-16);
  double magnitudes = 0.0;
  // On [0, 1] the polynomial cannot exceed the sum of its absolute coefficients. Rounding each
  // partial sum up keeps that true: coefficients 1 and 2 give a value just above 3.
  for (double cj : c) magnitudes = next_up(magnitudes + (cj < 0.0 ? -cj : cj));
  // Taking the larger value means that a bound given too small by the caller cannot shrink the
  // error.
  const double g =
      Enclosure::magnitude(bound) > magnitudes ? Enclosure::magnitude(bound) : magnitudes;
  const double err = affine_moment_error({-g, g}, rx, rs, rsum, length);
  if (!finite(err)) return std::nullopt;
  std::array<double, 8> sums{};
  for (std::size_t i = 0; i < 8; ++i) {
    // Rounding could carry the mapped node just outside [0, 1], where the coefficient sum no
    // longer bounds the polynomial.
    const double x = clamp((m1 - m0) * kNodes[i] + m0);
    double y = c[7];
    // The decrement happens in the test, so j runs from 6 down to 0 without the unsigned index
    // wrapping inside the body.
    for (std::size_t j = 7; j-- > 0;) y = y * x + c[j];
    if (!finite(y)) return std::nullopt;
    const double s = clamp(kNodes[i] * length + m2);
    const double l = clamp(1.0 - s);
    y = y * kWeights[i];
    for (std::size_t k = 0; k < 8; ++k) {
      double s_power = 1.0;
      for (std::size_t p = 0; p < k; ++p) s_power = s_power * s;
      double l_power = 1.0;
      for (std::size_t p = 0; p < 7 - k; ++p) l_power = l_power * l;
      // The product is evaluated from left to right. Regrouping the factors could change the last
      // bits and break the comparison with the tested code.
      sums[k] = sums[k] + y * kBinomials[k] * s_power * l_power;
    }
  }
  Lanes8 out{};
  for (std::size_t k = 0; k < 8; ++k) {
    const double centre = length * sums[k];
    const Enclosure m{next_down(centre - err), next_up(centre + err)};
    // Catches a centre or widened bound that overflowed, and refuses all eight moments for one bad
    // lane.
    if (!finite(m.lower) || !finite(m.upper) || m.lower > m.upper) return std::nullopt;
    out[k] = m;
  }
  return out;
}

// Two absent results count as equal. Comparing bytes is stricter than comparing values, since it
// tells 0.0 from -0.0.
bool same_bits(const std::optional<Lanes8>& a, const std::optional<Lanes8>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(a->data(), b->data(), sizeof(Lanes8)) == 0;
}

TEST(BernsteinMonomialMoments, EveryEntryHoldsTheExactRational) {
  for (std::size_t i = 0; i < 8; ++i) {
    const Lanes8 row = bernstein_monomial_moments(i);
    for (unsigned k = 0; k < 8; ++k) {
      // The integral of B_(i,7) t^k: (i + 1)...(i + k) / (8 x 9 x ... x (8 + k)).
      mpq_class v(1, 8);
      for (unsigned j = 1; j <= k; ++j) v *= mpq_class(i + j, 8 + j);
      EXPECT_TRUE(holds(row[k], v)) << i << " " << k << ": " << row[k];
    }
  }
  const double ninth = 1.0 / 9.0;
  // For i = 7 and k = 1 the value is 1/8 x 8/9 = 1/9. The expected enclosure reaches exactly one
  // step to each side of the rounded quotient, so this pins the width as well as the containment.
  EXPECT_EQ(bernstein_monomial_moments(7)[1],
            (Enclosure{std::nextafter(ninth, 0.0), std::nextafter(ninth, 1.0)}));
}

TEST(AffineMomentPieces, ExactZerosAndTheirShortcuts) {
  Lanes8 nodes{};
  nodes.fill({0.25, 0.5});
  struct Case {
    const char* what;
    Enclosure got, want;
  };
  Lanes8 infinite{};
  // An infinite bound times zero is NaN in plain arithmetic, so these lanes show that an exact
  // zero factor is handled before multiplying.
  infinite.fill(Enclosure::whole());
  const Lanes8 scaled_by_zero = scale_lanes(infinite, {0, 0});
  Lanes8 some{};
  some.fill({1, 2});
  some[2] = {0, 0};
  const Lanes8 scaled = scale_lanes(some, {3, 3});
  MomentMatrix matrix{};
  matrix[1].fill(Enclosure::whole());
  const Case cases[] = {
      {"zero scale gives the origin", gauss8_node_map({0.25, 0.5}, {0, 0}, nodes, 3), {0.25, 0.5}},
      {"origin clamped into [0, 1]", gauss8_node_map({-1, 2}, {0, 0}, nodes, 3), {0, 1}},
      {"undefined sum gives [0, 1]", gauss8_node_map({kNaN, kNaN}, {1, 1}, nodes, 0), {0, 1}},
      {"infinite lane times zero", scaled_by_zero[4], {0, 0}},
      {"zero lane stays zero", scaled[2], {0, 0}},
      {"zero vector against an infinite row", moment_row_dot(Lanes8{}, matrix, 1), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The product of [1, 2] and 3 has to cover [3, 6].
  EXPECT_LE(scaled[0].lower, 3.0);
  EXPECT_GE(scaled[0].upper, 6.0);
}

TEST(AffineMomentPieces, RowDotHoldsTheExactSum) {
  base::SplitMix64 rng(5);
  MomentMatrix matrix{};
  for (std::size_t i = 0; i < 8; ++i) matrix[i] = bernstein_monomial_moments(i);
  for (int trial = 0; trial < 50; ++trial) {
    Lanes8 v{};
    std::array<double, 8> points{};
    for (std::size_t j = 0; j < 8; ++j) {
      // Every third trial puts exact zeros in the odd lanes, to exercise sums with skipped or
      // vanishing products.
      points[j] = trial % 3 == 0 && j % 2 ? 0.0 : rng.next_unit() * 4 - 2;
      v[j] = Enclosure::point(points[j]);
    }
    const std::size_t row = static_cast<std::size_t>(trial) % 8;
    const Enclosure got = moment_row_dot(v, matrix, row);
    // The exact range of the sum over the row's enclosures. A negative point swaps which end gives
    // the smaller product, hence the choice for each lane.
    mpq_class low = 0, high = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      const mpq_class p(points[j]);
      const mpq_class a = p * mpq_class(matrix[row][j].lower);
      const mpq_class b = p * mpq_class(matrix[row][j].upper);
      low += a < b ? a : b;
      high += a < b ? b : a;
    }
    EXPECT_LE(mpq_class(got.lower), low);
    EXPECT_GE(mpq_class(got.upper), high);
  }
}

// With p = 1 over the whole segment, each moment is the integral of one basis polynomial, which is
// 1/8 for every k.
TEST(AffineBernsteinMoments, ConstantOverTheUnitSegment) {
  const std::array<double, 8> one{1, 0, 0, 0, 0, 0, 0, 0};
  const auto m = affine_bernstein_moments(one, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 1});
  ASSERT_TRUE(m);
  for (const Enclosure& e : *m) {
    EXPECT_TRUE(holds(e, mpq_class(1, 8))) << e;
    EXPECT_LT(e.upper - e.lower, 1e-12) << e;
  }
}

TEST(AffineBernsteinMoments, ZeroPolynomialGivesExactZeros) {
  const std::array<double, 8> zero{};
  // The error bound is never formed: even an infinite-width segment would not matter.
  const auto m = affine_bernstein_moments(zero, {0, 0}, {0, 0.5}, {0.5, 1}, {0.1, 0.2}, {0.7, 0.9});
  ASSERT_TRUE(m);
  for (const Enclosure& e : *m) EXPECT_EQ(e, (Enclosure{0, 0}));
}

TEST(AffineBernsteinMoments, InputsOutsideTheDomainAnswerNothing) {
  const std::array<double, 8> c{1, 2, 0, 0, 0, 0, 0, 0};
  std::array<double, 8> nan_c = c;
  nan_c[5] = kNaN;
  struct Case {
    const char* what;
    std::array<double, 8> c;
    Enclosure bound, e0, e1, e2, e3;
  };
  // Each case spoils one input of an otherwise valid call, so a missing refusal points to a single
  // check.
  const Case cases[] = {
      {"reversed segment", c, {0, 3}, {0, 0}, {1, 1}, {0.6, 0.6}, {0.5, 0.5}},
      {"end below zero", c, {0, 3}, {-0.1, 0}, {1, 1}, {0, 0}, {1, 1}},
      {"end above one", c, {0, 3}, {0, 0}, {1, 1}, {0, 0}, {1, 1.5}},
      {"infinite bound", c, {0, kInf}, {0, 0}, {1, 1}, {0, 0}, {1, 1}},
      {"NaN coefficient", nan_c, {0, 3}, {0, 0}, {1, 1}, {0, 0}, {1, 1}},
      {"NaN end", c, {0, 3}, {0, 0}, {1, kNaN}, {0, 0}, {1, 1}},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(affine_bernstein_moments(k.c, k.bound, k.e0, k.e1, k.e2, k.e3)) << k.what;
  }
}

TEST(AffineMomentPiecesDeathTest, BrokenTablesAndIndicesAbort) {
  Lanes8 table{};
  table.fill({0.25, 0.5});
  EXPECT_EQ(check_gauss8_table(table), table);
  // Index 8 is one past the last of the eight entries.
  EXPECT_DEATH(gauss8_node_map({0, 0}, {1, 1}, table, 8), "at most 7");
  EXPECT_DEATH(bernstein_monomial_moments(8), "at most 7");
  EXPECT_DEATH(moment_row_dot(table, MomentMatrix{}, 8), "at most 7");
  // First a lane with crossed ends, then one that is ordered but infinite: both must be rejected
  // by the table check.
  table[6] = {0.5, 0.25};
  EXPECT_DEATH(check_gauss8_table(table), "broken enclosure");
  table[6] = {0.25, kInf};
  EXPECT_DEATH(check_gauss8_table(table), "broken enclosure");
}

TEST(AffineBernsteinMomentsDeathTest, CrossedEndAborts) {
  const std::array<double, 8> c{1, 0, 0, 0, 0, 0, 0, 0};
  // Both ends lie within [0, 1], so a range check alone would accept them. A crossed enclosure
  // must abort rather than answer nothing.
  EXPECT_DEATH(affine_bernstein_moments(c, {1, 1}, {0.6, 0.5}, {1, 1}, {0, 0}, {1, 1}),
               "ordered enclosure");
}

// Containment against exact rationals, for the midpoints and for ends anywhere inside the
// end enclosures, over random polynomials of mixed scale.
TEST(AffineBernsteinMoments, HoldsTheExactMomentsForAnyEndsInside) {
  base::SplitMix64 rng(2026);
  int checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::array<double, 8> c{};
    // Scales run from 2^-20 to 2^19.
    const double scale = std::ldexp(1.0, static_cast<int>(rng.next() % 40) - 20);
    for (double& cj : c) cj = (rng.next_unit() * 2 - 1) * scale;
    if (trial % 5 == 0) c[3] = 0;
    const auto end = [&](double width) {
      // Keeping lo at or below 1 - width leaves the upper end inside the domain. Every fourth
      // trial uses exact points instead.
      const double lo = rng.next_unit() * (1 - width);
      return trial % 4 == 0 ? Enclosure{lo, lo} : Enclosure{lo, lo + width * rng.next_unit()};
    };
    const double width = std::ldexp(1.0, -static_cast<int>(rng.next() % 50));
    const Enclosure e0 = end(width), e1 = end(width);
    Enclosure e2 = end(width), e3 = end(width);
    if (e2.lower > e3.lower) std::swap(e2, e3);
    // After the swap the lower ends are ordered, but one enclosure may still contain the other,
    // such as [0.1, 0.9] and [0.2, 0.5], and the midpoints could then be reversed. With both ends
    // ordered, a result is required.
    if (e2.upper > e3.upper) continue;
    const auto got = affine_bernstein_moments(c, {0, 0}, e0, e1, e2, e3);
    ASSERT_TRUE(got) << trial;
    const double m0 = Enclosure::to_ball(e0).midpoint, m1 = Enclosure::to_ball(e1).midpoint;
    const double m2 = Enclosure::to_ball(e2).midpoint, m3 = Enclosure::to_ball(e3).midpoint;
    // The midpoints, then two opposite choices of outer ends. In the last row the segment can run
    // backwards when e2 and e3 overlap; the exact moment is then taken with a negative length and
    // must still be enclosed.
    const std::array<std::array<double, 4>, 3> ends = {{
        {m0, m1, m2, m3},
        {e0.lower, e1.upper, e2.lower, e3.upper},
        {e0.upper, e1.lower, e2.upper, e3.lower},
    }};
    for (const auto& x : ends) {
      for (unsigned k = 0; k < 8; ++k) {
        const mpq_class exact = exact_moment(c, x[0], x[1], x[2], x[3], k);
        EXPECT_TRUE(holds((*got)[k], exact))
            << "trial " << trial << " k " << k << ": " << (*got)[k] << " vs " << exact.get_d();
        ++checked;
      }
    }
  }
  // A trial adds 24 checks, so at least 126 of the 300 trials must get past the skip above.
  EXPECT_GT(checked, 3000);
}


// Random polynomials from subnormal to overflowing scale, with ends on the domain's edges,
// exact points, signed zeros and reversed pieces: the same bits as the plain quadrature,
// absent results included, on the baseline lanes and (where the processor has AVX2) the
// packed ones.
TEST(AffineBernsteinMoments, SameBitsAsThePlainQuadrature) {
  base::SplitMix64 rng(133);
  const auto end = [&](int kind) -> Enclosure {
    // Callers draw kinds 0 to 11, so the four special shapes take two draws each and the general
    // interval takes the remaining four. Case 2 joins a negative zero to the smallest subnormal.
    switch (kind % 6) {
      case 0: return {0.0, 0.0};
      case 1: return {1.0, 1.0};
      case 2: return {-0.0, std::ldexp(1.0, -1074)};
      case 3: {
        const double v = rng.next_unit();
        return {v, v};
      }
      default: {
        const double v = rng.next_unit();
        return {v, std::min(1.0, v + std::ldexp(rng.next_unit(), -static_cast<int>(rng.next() % 60)))};
      }
    }
  };
  int present = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::array<double, 8> c{};
    // Exponents run from -1080 to 1059. The lowest make the scale zero and those above 1023 make
    // it infinite, so vanishing and refused polynomials both occur.
    const int exponent = static_cast<int>(rng.next() % 2140) - 1080;
    for (double& cj : c) {
      cj = rng.next() % 7 == 0 ? 0.0 : (rng.next_unit() * 2 - 1) * std::ldexp(1.0, exponent);
    }
    const Enclosure bound{-rng.next_unit(), rng.next_unit()};
    const Enclosure e0 = end(static_cast<int>(rng.next() % 12)), e1 = end(static_cast<int>(rng.next() % 12));
    Enclosure e2 = end(static_cast<int>(rng.next() % 12)), e3 = end(static_cast<int>(rng.next() % 12));
    // Every third trial skips the reordering, so reversed segments reach both implementations and
    // their absent results are compared too.
    if (trial % 3 != 0 && e2.lower > e3.lower) std::swap(e2, e3);
    if (!(e2.lower <= e2.upper) || !(e3.lower <= e3.upper)) continue;
    const auto want = plain_bernstein_moments(c, bound, e0, e1, e2, e3);
    for (const bool packed : {false, true}) {
      const auto got = affine_bernstein_moments(c, bound, e0, e1, e2, e3, packed);
      ASSERT_TRUE(same_bits(got, want)) << "trial " << trial << " packed " << packed;
    }
    present += want.has_value() ? 1 : 0;
  }
  // Keeps the test from passing mainly on pairs of absent results.
  EXPECT_GT(present, 5000);
}

}  // namespace
}  // namespace dsp
