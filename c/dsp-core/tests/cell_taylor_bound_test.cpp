/*
 * Checks an upper bound on the Taylor tail of a product P(Q) R1 ... Rm, the sum of |f_n| a^n from
 * n = 24 on. Random polynomials go in as point enclosures, so the same coefficients can be
 * multiplied out in rationals and the true tail compared with the bound. Other cases fix when the
 * bound is exactly zero, which inputs are rejected and how many radii the search tries. Cached and
 * uncached calls must agree bit for bit.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/periodic/cell_taylor/bounds.h"

namespace dsp {
namespace {

using Outer = std::array<Enclosure, 8>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Point coefficients c_1..c_degree (the constant term c0), the rest exactly zero.
template <std::size_t N>
std::array<Enclosure, N> poly(std::size_t degree, double c0, double scale, base::SplitMix64& rng) {
  // degree must be below N, since p[degree] is written. Dividing by k makes later coefficients
  // smaller: with scale 1 and a draw in [0, 1), p[5] is at most 0.1 in size.
  std::array<Enclosure, N> p{};
  p[0] = {c0, c0};
  for (std::size_t k = 1; k <= degree; ++k) {
    const double v = scale * (rng.next_unit() - 0.5) / double(k);
    p[k] = {v, v};
  }
  return p;
}

using Rational = std::vector<mpq_class>;

// Schoolbook product of two coefficient lists, lowest power first. Neither may be empty, or the
// size would come out wrong; lengths 3 and 2 give length 4.
Rational multiply(const Rational& x, const Rational& y) {
  Rational out(x.size() + y.size() - 1, 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < y.size(); ++j) out[i + j] += x[i] * y[j];
  }
  return out;
}

// Reads the lower bound alone, so the result stands for p only when its entries are points.
template <std::size_t N>
Rational exact(const std::array<Enclosure, N>& p) {
  Rational out;
  for (const Enclosure& e : p) out.emplace_back(e.lower);
  return out;
}

// sum_{n >= 24} |f_n| a^n of f = P(Q) R1 ... Rm, in rationals.
mpq_class exact_tail(const Outer& p, const TaylorFactor& q, const std::vector<TaylorFactor>& rs,
                     double a) {
  const Rational qx = exact(q);
  Rational composed{mpq_class(0)};
  // Horner's rule on whole polynomials: multiply by Q, then add p[k] to the constant term. The
  // unsigned index is tested before it is decremented, so the loop ends after k = 0. Each product
  // lengthens the list by 19, partly with zeros, which do not affect the tail.
  for (std::size_t k = 8; k-- > 0;) {
    composed = multiply(composed, qx);
    composed[0] += mpq_class(p[k].lower);
  }
  for (const auto& r : rs) composed = multiply(composed, exact(r));
  mpq_class tail = 0, power = 1;
  const mpq_class a_exact(a);
  for (std::size_t n = 0; n < composed.size(); ++n) {
    if (n >= 24) tail += abs(composed[n]) * power;
    // The power must advance for n below 24 as well, so that it equals a^24 when the first tail
    // term is added.
    power *= a_exact;
  }
  return tail;
}

bool same(const CellTaylorBound& x, const CellTaylorBound& y) {
  // Both results must have a bound, or neither, before the next line dereferences them. memcmp
  // then tells apart values that == would accept, such as 0 and -0.
  if (x.radii_tried != y.radii_tried || x.bound.has_value() != y.bound.has_value()) return false;
  return !x.bound || std::memcmp(&*x.bound, &*y.bound, sizeof(double)) == 0;
}

TEST(CellTaylorBound, ExactAndRejectedInputs) {
  base::SplitMix64 rng(4);
  const Outer p7 = poly<8>(7, 0.2, 1.0, rng);
  const TaylorFactor q3 = poly<20>(3, 0.0, 0.5, rng);
  const TaylorFactor r2 = poly<20>(2, 1.0, 0.5, rng), r3 = poly<20>(3, 1.0, 0.5, rng);
  const TaylorFactor zero{};

  // 7 x 3 + 2 = 23: f is a polynomial of degree 23 and has no tail.
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, std::vector{r2}, 0.5), (CellTaylorBound{0.0, 0}));
  // One degree more, 7 x 3 + 3 = 24, reaches the tail, so at least one radius has to be tried.
  const CellTaylorBound searched = cell_taylor_bound_uncached(p7, q3, std::vector{r3}, 0.5);
  EXPECT_GE(searched.radii_tried, 1u);
  EXPECT_TRUE(searched.bound.has_value());
  // A zero P or a zero factor makes f vanish, so its tail is exactly 0 and no radius is tried.
  EXPECT_EQ(cell_taylor_bound_uncached(Outer{}, q3, std::vector{r3}, 0.5),
            (CellTaylorBound{0.0, 0}));
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, std::vector{r3, zero}, 0.5),
            (CellTaylorBound{0.0, 0}));

  TaylorFactor q_not_zero = q3;
  // Q must have an exactly zero constant term; even an upper bound of 1e-300 leads to rejection.
  q_not_zero[0] = {0.0, 1e-300};
  TaylorFactor r_nan = r3;
  r_nan[4].upper = kNaN;
  const CellTaylorBound rejected{};
  // One to three factors are accepted elsewhere in these tests; four or none are rejected.
  const std::vector<TaylorFactor> one{r3}, four{r3, r3, r3, r3}, none{};
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q_not_zero, one, 0.5), rejected);
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, four, 0.5), rejected);
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, none, 0.5), rejected);
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, std::vector{r_nan}, 0.5), rejected);
  // The half-width must be positive, finite and below 2^30 = 1073741824, which is itself rejected.
  for (double a :
       {0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(), kNaN, 1073741824.0, 4e9}) {
    EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, one, a), rejected) << a;
  }
  // 2^29 starts at the cap: every candidate radius is 2^30.
  EXPECT_EQ(cell_taylor_bound_uncached(p7, q3, one, 536870912.0).radii_tried, 1u);
}

TEST(CellTaylorBound, RadiusSearchCandidates) {
  // Steep majorants (P(Q) ~ t^133): the growth index passes 24 at the first doubling, so
  // only r0, 2 r0 and 4 r0 are tried.
  Outer p{};
  // P = t^7 and Q = t^19, so the composition is the single term t^(7 x 19).
  p[7] = {1.0, 1.0};
  TaylorFactor q{}, r{};
  q[19] = {1.0, 1.0};
  r[0] = r[1] = {1.0, 1.0};
  EXPECT_EQ(cell_taylor_bound_uncached(p, q, std::vector{r}, 0.5).radii_tried, 3u);

  // Just below 1: at r = 1 the ratio steps up to exactly 1, so that radius fails and the
  // bound comes from the larger ones.
  base::SplitMix64 rng(3);
  const Outer p3 = poly<8>(3, 0.1, 1.0, rng);
  // The degree is 3 x 3 + 19 = 28, past 23, so there is a tail to bound.
  const TaylorFactor q3 = poly<20>(3, 0.0, 0.5, rng), r3 = poly<20>(19, 1.0, 0.5, rng);
  const CellTaylorBound below = cell_taylor_bound_uncached(p3, q3, std::vector{r3}, 1.0 - 0x1p-53);
  EXPECT_TRUE(below.bound.has_value());
  EXPECT_GE(below.radii_tried, 2u);
}

// Random polynomial integrands: every bound holds the exact tail, and a cache (fresh, or
// reused by later calls with the same half-width) gives the same bits as none.
TEST(CellTaylorBound, HoldsTheExactTailWithAndWithoutACache) {
  base::SplitMix64 rng(9);
  TailPowerCache shared;
  // Counts the trials that produced a bound. Trials without one skip the comparison, so without
  // the final check a search that gave up every time would pass.
  int certified = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t m = 1 + rng.next() % 3;
    const Outer p = poly<8>(3 + rng.next() % 5, 0.3, 2.0, rng);
    const TaylorFactor q = poly<20>(2 + rng.next() % 5, 0.0, 1.5, rng);
    std::vector<TaylorFactor> rs;
    for (std::size_t j = 0; j < m; ++j) rs.push_back(poly<20>(1 + rng.next() % 8, 1.0, 1.0, rng));
    const double a = trial % 3 == 0 ? 0.375 : (trial % 3 == 1 ? 1.0 - 0x1p-53 : 2.5);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " a " << a);

    const CellTaylorBound plain = cell_taylor_bound_uncached(p, q, rs, a);
    TailPowerCache fresh;
    EXPECT_TRUE(same(plain, cell_taylor_bound_cached(p, q, rs, a, fresh)));
    EXPECT_TRUE(same(plain, cell_taylor_bound_cached(p, q, rs, a, fresh)));
    // The shared cache is used for one half-width only, and keeps what earlier trials left in it.
    if (a == 0.375) {
      EXPECT_TRUE(same(plain, cell_taylor_bound_cached(p, q, rs, a, shared)));
    }
    if (!plain.bound) continue;
    ++certified;
    EXPECT_GE(mpq_class(*plain.bound), exact_tail(p, q, rs, a));
  }
  EXPECT_GT(certified, 40);
}

TEST(CellTaylorBound, EnclosureCoefficientsBoundEveryChoice) {
  base::SplitMix64 rng(12);
  Outer p = poly<8>(6, 0.1, 1.0, rng);
  TaylorFactor q = poly<20>(5, 0.0, 1.0, rng);
  const std::vector<TaylorFactor> rs{poly<20>(4, 1.0, 1.0, rng)};
  // Widening also covers p[7], which was zero, so P gains a term of degree 7. Q's zero
  // coefficients stay exact below, above all q[0], because a nonzero constant term would be
  // rejected.
  for (auto& c : p) c = {c.lower - 0.01, c.upper + 0.01};
  for (std::size_t k = 1; k < 20; ++k) {
    if (!q[k].is_exact_zero()) q[k] = {q[k].lower - 0.01, q[k].upper + 0.01};
  }
  const CellTaylorBound bound = cell_taylor_bound_uncached(p, q, rs, 0.5);
  ASSERT_TRUE(bound.bound);
  // The corners of the coefficient boxes.
  for (int corner = 0; corner < 16; ++corner) {
    // The oracle needs points, so each corner collapses the boxes to one chosen end.
    Outer pc = p;
    TaylorFactor qc = q;
    for (std::size_t k = 0; k < 8; ++k) {
      // Bit k % 4 of corner picks the end, so 16 patterns stand in for all combinations. Q uses a
      // shifted index to vary differently: corner 1 takes the upper ends of p[0], p[4] and q[3].
      const double v = ((corner >> (k % 4)) & 1) ? pc[k].upper : pc[k].lower;
      pc[k] = {v, v};
    }
    for (std::size_t k = 1; k < 20; ++k) {
      const double v = ((corner >> ((k + 1) % 4)) & 1) ? qc[k].upper : qc[k].lower;
      qc[k] = {v, v};
    }
    EXPECT_GE(mpq_class(*bound.bound), exact_tail(pc, qc, rs, 0.5)) << corner;
  }
}

}  // namespace
}  // namespace dsp
