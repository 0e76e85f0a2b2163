/*
 * Tests interval enclosures of the 16-point Gauss rule and of the degree 7 Bernstein basis against
 * values computed at 256 bits. The reference nodes and weights come from Newton's method on the
 * Legendre polynomial, and a Python script supplies the nodes a second time by another route. A
 * test maps the exact value to the interval under test and asks whether the returned enclosure
 * holds it. Further checks cover symmetry, sums that must hold a known total, clipping to the
 * valid range and refused input.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/gauss16/rule.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Far above the 53 bits of a double, so rounding in the reference is tiny beside the width of the
// enclosures being judged.
constexpr mpfr_prec_t kBits = 256;

// lower <= v <= upper for an MPFR value.
bool holds(Enclosure e, const mpfr_t v) {
  return mpfr_cmp_d(v, e.lower) >= 0 && mpfr_cmp_d(v, e.upper) <= 0;
}

bool holds_text(Enclosure e, const char* decimal) {
  mpfr_t v;
  mpfr_init2(v, kBits);
  // Text that does not parse counts as not held. The result is kept in a variable so that v is
  // cleared on both outcomes.
  const bool ok = mpfr_set_str(v, decimal, 10, MPFR_RNDN) == 0 && holds(e, v);
  mpfr_clear(v);
  return ok;
}

// Nodes and weights of the 16-point rule on [-1, 1] by Newton's method on P16 at 256 bits.
struct Legendre16 {
  // Filled by the constructor and freed by the destructor. Index 0 holds the smallest node, and
  // both arrays are already scaled to [0, 1].
  mpfr_t node[16], weight[16];
  Legendre16() {
    mpfr_t x, p0, p1, p2, dp, t, pi;
    // MPFR's variadic calls read pointers until they meet a null one, so the list must end with a
    // null of the pointer type they expect.
    mpfr_inits2(kBits, x, p0, p1, p2, dp, t, pi, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(pi, MPFR_RNDN);
    for (int i = 0; i < 16; ++i) {
      mpfr_init2(node[i], kBits);
      mpfr_init2(weight[i], kBits);
    }
    for (int i = 0; i < 16; ++i) {
      // Start near the i-th root from the top and order by increasing node below.
      mpfr_mul_d(t, pi, (i + 0.75) / 16.5, MPFR_RNDN);
      // For i = 0 the angle is pi * 0.75 / 16.5, whose cosine is about 0.9898, already close to
      // the largest root at about 0.9894. A start this near keeps each run of Newton's method on
      // its own root.
      mpfr_cos(x, t, MPFR_RNDN);
      for (int iter = 0; iter < 60; ++iter) {
        // The recurrence starts from P0 = 1 and P1 = x. After the loop p1 holds P16 and p0 holds
        // P15, the two values the derivative formula needs.
        mpfr_set_ui(p0, 1, MPFR_RNDN);
        mpfr_set(p1, x, MPFR_RNDN);
        for (int k = 2; k <= 16; ++k) {
          // p2 = ((2k - 1) x p1 - (k - 1) p0) / k
          mpfr_mul(p2, x, p1, MPFR_RNDN);
          mpfr_mul_ui(p2, p2, 2 * k - 1, MPFR_RNDN);
          mpfr_mul_ui(t, p0, k - 1, MPFR_RNDN);
          mpfr_sub(p2, p2, t, MPFR_RNDN);
          mpfr_div_ui(p2, p2, k, MPFR_RNDN);
          mpfr_set(p0, p1, MPFR_RNDN);
          mpfr_set(p1, p2, MPFR_RNDN);
        }
        // dp = 16 (x p16 - p15) / (x^2 - 1)
        mpfr_mul(dp, x, p1, MPFR_RNDN);
        mpfr_sub(dp, dp, p0, MPFR_RNDN);
        mpfr_mul_ui(dp, dp, 16, MPFR_RNDN);
        mpfr_sqr(t, x, MPFR_RNDN);
        mpfr_sub_ui(t, t, 1, MPFR_RNDN);
        mpfr_div(dp, dp, t, MPFR_RNDN);
        // The last pass leaves before the step, so dp is the derivative at the final x. The weight
        // below uses both and would mix two points if x moved once more.
        if (iter == 59) break;
        mpfr_div(t, p1, dp, MPFR_RNDN);
        mpfr_sub(x, x, t, MPFR_RNDN);
      }
      // On [0, 1]: node (1 + x) / 2, weight 1 / ((1 - x^2) P16'(x)^2).
      const int at = 15 - i;
      mpfr_add_ui(node[at], x, 1, MPFR_RNDN);
      mpfr_div_ui(node[at], node[at], 2, MPFR_RNDN);
      // The weight on [-1, 1] is 2 / ((1 - x^2) P16'(x)^2). Halving the interval length halves it,
      // which is why the numerator below is 1.
      mpfr_sqr(t, x, MPFR_RNDN);
      mpfr_ui_sub(t, 1, t, MPFR_RNDN);
      mpfr_sqr(p2, dp, MPFR_RNDN);
      mpfr_mul(t, t, p2, MPFR_RNDN);
      mpfr_ui_div(weight[at], 1, t, MPFR_RNDN);
    }
    mpfr_clears(x, p0, p1, p2, dp, t, pi, static_cast<mpfr_ptr>(nullptr));
  }
  ~Legendre16() {
    for (int i = 0; i < 16; ++i) {
      mpfr_clear(node[i]);
      mpfr_clear(weight[i]);
    }
  }
};

TEST(Gauss16Node, FirstNodeOnTheUnitInterval) {
  const auto n = gauss16_node(0, 0, 1);
  ASSERT_TRUE(n);
  EXPECT_TRUE(holds_text(n->node, "0.00529953250417503370")) << n->node;
  EXPECT_TRUE(holds_text(n->weight, "0.01357622970587704743")) << n->weight;
  // The width must stay under eight spacings of doubles at the lower end, so an enclosure that is
  // correct but needlessly wide fails too.
  EXPECT_LT(n->node.upper - n->node.lower,
            8 * (std::nextafter(n->node.lower, 1.0) - n->node.lower));
}

TEST(Gauss16Node, EveryNodeAndWeightHoldsTheExactRule) {
  const Legendre16 exact;
  struct Interval {
    double a, b;
  };
  // The third interval is only about 1e-7 long, which shows whether the enclosures still hold when
  // b - a is small beside a and b.
  for (const Interval iv :
       {Interval{0, 1}, Interval{0.25, 0.5}, Interval{0.1, 0.1000001}, Interval{0.3, 0.9}}) {
    mpfr_t x, w, h;
    mpfr_inits2(kBits, x, w, h, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(h, iv.b, MPFR_RNDN);
    // The length is formed in MPFR because subtracting in double could round, and h scales both
    // nodes and weights: x = a + h * node and w = h * weight.
    mpfr_sub_d(h, h, iv.a, MPFR_RNDN);
    Enclosure weight_sum{0, 0};
    for (std::size_t i = 0; i < 16; ++i) {
      const auto n = gauss16_node(i, iv.a, iv.b);
      ASSERT_TRUE(n) << i;
      mpfr_mul(x, exact.node[i], h, MPFR_RNDN);
      mpfr_add_d(x, x, iv.a, MPFR_RNDN);
      mpfr_mul(w, exact.weight[i], h, MPFR_RNDN);
      EXPECT_TRUE(holds(n->node, x)) << "node " << i << " on [" << iv.a << ", " << iv.b << "]";
      EXPECT_TRUE(holds(n->weight, w)) << "weight " << i << " on [" << iv.a << ", " << iv.b << "]";
      // The whole enclosure has to lie in [a, b], not just the exact node, so a caller can
      // evaluate there without leaving the interval.
      EXPECT_GE(n->node.lower, iv.a);
      EXPECT_LE(n->node.upper, iv.b);
      weight_sum = Enclosure::sparse_add(weight_sum, n->weight);
    }
    // The rule integrates the constant 1 exactly, so the exact weights add up to b - a and the
    // summed enclosures must hold that length.
    EXPECT_TRUE(holds(weight_sum, h)) << weight_sum;
    mpfr_clears(x, w, h, static_cast<mpfr_ptr>(nullptr));
  }
}

// A second, independent oracle: mpmath's Legendre roots, mapped to [0, 1], 40 digits each.
TEST(Gauss16Node, NodesHoldTheRootsFromMpmath) {
  // taylor lists coefficients from the constant term up while polyroots wants the highest power
  // first, hence the reversal. Sorting puts the roots in the same rising order as the node index.
  const char* script =
      "python3 -c \"import mpmath as m; m.mp.dps = 60; "
      "[print(m.nstr((1 + r) / 2, 40)) for r in sorted(m.polyroots("
      "m.taylor(lambda x: m.legendre(16, x), 0, 16)[::-1], maxsteps=400, extraprec=400))]\"";
  FILE* pipe = popen(script, "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> roots;
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    roots.emplace_back(line);
    while (!roots.back().empty() && roots.back().back() == '\n') roots.back().pop_back();
  }
  // The output is read to its end before the pipe is closed. A non-zero status, as when Python or
  // mpmath is absent, fails the test here, before the count of roots is looked at.
  ASSERT_EQ(pclose(pipe), 0) << "python3 with mpmath is needed by this test";
  ASSERT_EQ(roots.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_TRUE(holds_text(gauss16_node(i, 0, 1)->node, roots[i].c_str())) << i << " " << roots[i];
  }
}

TEST(Gauss16Node, WeightsAreSymmetric) {
  for (std::size_t i = 0; i < 16; ++i) {
    // Roots come in pairs x and -x with equal weights. The enclosures must match exactly, which is
    // stricter than both holding the same number.
    EXPECT_EQ(gauss16_node(i, 0, 1)->weight, gauss16_node(15 - i, 0, 1)->weight) << i;
  }
}

TEST(Gauss16Node, InputsOutsideTheRuleAnswerNothing) {
  struct Case {
    std::size_t index;
    double a, b;
  };
  // An accepted call needs an index up to 15 and 0 <= a < b <= 1. The second case shows that an
  // interval of zero length is refused as well.
  for (const Case c :
       {Case{16, 0, 1}, Case{0, 0.5, 0.5}, Case{0, -0.1, 0.5}, Case{0, 0.5, 1.5}, Case{0, 0.6, 0.5},
        Case{0, kNaN, 0.5}, Case{0, 0, kInf}, Case{0, -kInf, 1}}) {
    EXPECT_FALSE(gauss16_node(c.index, c.a, c.b)) << c.index << " " << c.a << " " << c.b;
  }
}

// C(7, k) t^k (1 - t)^(7 - k) at 256 bits.
void exact_bernstein(mpfr_t out, double t, unsigned k) {
  static constexpr unsigned kBinomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  mpfr_t a, b;
  mpfr_inits2(kBits, a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, t, MPFR_RNDN);
  // MPFR gives 1 for a zero base with exponent 0, so k = 0 at t = 0 and k = 7 at t = 1 come out as
  // 1 without a special case.
  mpfr_pow_ui(a, a, k, MPFR_RNDN);
  mpfr_set_d(b, t, MPFR_RNDN);
  mpfr_ui_sub(b, 1, b, MPFR_RNDN);
  mpfr_pow_ui(b, b, 7 - k, MPFR_RNDN);
  mpfr_mul(out, a, b, MPFR_RNDN);
  mpfr_mul_ui(out, out, kBinomial[k], MPFR_RNDN);
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
}

TEST(BernsteinBasis, HoldsEveryBasisValueOfTheInterval) {
  base::SplitMix64 rng(117);
  mpfr_t v;
  mpfr_init2(v, kBits);
  for (int trial = 0; trial < 200; ++trial) {
    double a = rng.next_unit();
    // One trial in four is a single point; the others span at most a hundredth of what is left up
    // to 1, so b cannot pass the end of the range.
    double b = trial % 4 == 0 ? a : a + (1 - a) * rng.next_unit() * 0.01;
    // This overrides the choice above. Trial 0 matches both conditions and ends up testing [a, 1],
    // not a point.
    if (trial % 7 == 0) b = 1;
    const auto basis = bernstein_basis_degree7(a, b);
    ASSERT_TRUE(basis) << a << " " << b;
    Enclosure sum{0, 0};
    for (unsigned k = 0; k < 8; ++k) {
      sum = Enclosure::sparse_add(sum, (*basis)[k]);
      for (double t : {a, b, a + (b - a) * 0.5}) {
        exact_bernstein(v, t, k);
        EXPECT_TRUE(holds((*basis)[k], v))
            << "B" << k << " at " << t << " in [" << a << ", " << b << "]: " << (*basis)[k];
      }
      EXPECT_GE((*basis)[k].lower, 0.0);
      EXPECT_LE((*basis)[k].upper, 1.0);
    }
    // The eight basis functions add up to 1 at each t, so the sum of their enclosures must hold 1.
    EXPECT_LE(sum.lower, 1.0);
    EXPECT_GE(sum.upper, 1.0);
  }
  mpfr_clear(v);
}

TEST(BernsteinBasis, EndsOfTheUnitInterval) {
  const auto at0 = bernstein_basis_degree7(0, 0);
  ASSERT_TRUE(at0);
  EXPECT_LE((*at0)[0].lower, 1.0);
  EXPECT_GE((*at0)[0].upper, 1.0);
  // At t = 0 the values with a positive power of t are exact zeros.
  for (std::size_t k = 1; k < 8; ++k) EXPECT_EQ((*at0)[k], (Enclosure{0, 0})) << k;

  const auto at1 = bernstein_basis_degree7(1, 1);
  ASSERT_TRUE(at1);
  EXPECT_LE((*at1)[7].lower, 1.0);
  EXPECT_GE((*at1)[7].upper, 1.0);
  // At t = 1 the vanishing values keep an upper end that is positive but subnormal, below the
  // smallest normal double. Code that tests for an exact zero therefore sees the two ends of the
  // interval differently.
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_EQ((*at1)[k].lower, 0.0) << k;
    EXPECT_GT((*at1)[k].upper, 0.0) << k;
    EXPECT_LT((*at1)[k].upper, std::numeric_limits<double>::min()) << k;
  }
}

TEST(BernsteinBasis, ParametersOutsideTheUnitIntervalAnswerNothing) {
  struct Case {
    double a, b;
  };
  for (const Case c : {Case{-0.1, 0.5}, Case{0.2, 1.5}, Case{kNaN, 0.5}, Case{0, kInf}}) {
    EXPECT_FALSE(bernstein_basis_degree7(c.a, c.b)) << c.a << " " << c.b;
  }
}

TEST(BernsteinBasis, ZeroPowerGivesAnExactZero) {
  PowerTable t{};
  PowerTable u{};
  t.fill({0.25, 0.5});
  u.fill({0.5, 0.75});
  // One zero power must decide the result alone. The second check repeats it with an unbounded
  // partner, where multiplying ends as plain doubles would give 0 * inf, a NaN.
  t[3] = {0, 0};
  EXPECT_EQ(bernstein_basis_value(kBinomials7, t, u, 3), (Enclosure{0, 0}));
  u.fill(Enclosure::whole());
  EXPECT_EQ(bernstein_basis_value(kBinomials7, t, u, 3), (Enclosure{0, 0}));
  // A whole-line factor still ends inside [0, 1].
  EXPECT_EQ(bernstein_basis_value(kBinomials7, t, u, 2), (Enclosure{0, 1}));
}

TEST(BernsteinBasisDeathTest, IndexPastSevenAborts) {
  PowerTable t{};
  // Degree 7 has indices 0 to 7, so 8 is the first bad one.
  EXPECT_DEATH(bernstein_basis_value(kBinomials7, t, t, 8), "at most 7");
}

}  // namespace
}  // namespace dsp
