/*
 * Tests a certified upper bound on the tail of a power series, the terms from order n on at radius
 * h, for a product of factors times the exponential of a phase. Problem owns one input set and
 * makes the direct call; majorant_tail computes a reference with MPFR that the bound must not fall
 * below. The cached entry points are held to the exact bits of the direct call, with
 * CauchyPhasePlan and TailPowerCache carrying state between calls. Inputs come from a linear
 * phase, a table of edge cases and seeded random problems.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/cauchy/bounds.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Series = std::vector<Enclosure>;

// Compares representations, so +0 and -0 differ and a NaN equals one with the same bits.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

Series points(std::initializer_list<double> values) {
  Series s;
  for (double v : values) s.push_back(Enclosure::point(v));
  return s;
}

// A problem in owned storage; the phase always has the plan's 20 coefficients.
struct Problem {
  std::array<Enclosure, 20> phase{};
  std::vector<Series> factors;
  double c = 1.0;
  std::uint64_t d = 1;
  double h = 0.5;
  std::uint32_t n = 24;

  // The spans point into factors, so the Problem must outlive them and factors must not be resized
  // while they are in use.
  std::vector<std::span<const Enclosure>> views() const { return {factors.begin(), factors.end()}; }
  CauchyTailBound direct() const {
    const auto v = views();
    return cauchy_tail_bound(phase, v, c, d, h, n);
  }
};

// The tail sum_{k >= n} g_k h^k of the majorant series g of c Q1(t) ... Qb(t) e^(2 pi d P(t)),
// where Q and P take the coefficient magnitudes (P without its constant term), summed to
// degree 600 at 256 bits. Every coefficient of the expanded function is at most g_k in
// magnitude, so this lies at or below its true tail, and Cauchy's bound must lie above it.
double majorant_tail(const Problem& p) {
  // With c and h at or above 0, dropping the degrees above 600 removes only nonnegative terms, so
  // the cut can lower the reference but not raise it.
  constexpr int kDegree = 600;
  constexpr mpfr_prec_t kBits = 256;
  std::vector<mpfr_t> e(kDegree + 1), g(kDegree + 1), next(kDegree + 1);
  for (int k = 0; k <= kDegree; ++k) {
    mpfr_inits2(kBits, e[k], g[k], next[k], static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(e[k], 1);
  }
  mpfr_t w, term, acc, power, q;
  mpfr_inits2(kBits, w, term, acc, power, q, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(w, MPFR_RNDN);
  mpfr_mul_ui(w, w, 2, MPFR_RNDN);
  mpfr_mul_d(w, w, static_cast<double>(p.d), MPFR_RNDN);
  // e = exp(w P): e_0 = 1, m e_m = w sum_{k=1..m} k q_k e_{m-k}.
  mpfr_set_ui(e[0], 1, MPFR_RNDN);
  // The recurrence comes from e' = w P' e. For P = t it gives e_m = w^m / m!, so with d = 1 and h
  // = 1/2 the term e_m h^m is pi^m / m!. The index k stops at 19, the last phase coefficient.
  for (int m = 1; m <= kDegree; ++m) {
    mpfr_set_zero(acc, 1);
    for (int k = 1; k <= m && k < 20; ++k) {
      mpfr_set_d(q, Enclosure::magnitude(p.phase[static_cast<std::size_t>(k)]), MPFR_RNDN);
      mpfr_mul_ui(q, q, static_cast<unsigned long>(k), MPFR_RNDN);
      mpfr_mul(term, q, e[m - k], MPFR_RNDN);
      mpfr_add(acc, acc, term, MPFR_RNDN);
    }
    mpfr_mul(acc, acc, w, MPFR_RNDN);
    mpfr_div_ui(e[m], acc, static_cast<unsigned long>(m), MPFR_RNDN);
  }
  for (int k = 0; k <= kDegree; ++k) mpfr_mul_d(g[k], e[k], p.c, MPFR_RNDN);
  for (const Series& factor : p.factors) {
    for (int k = 0; k <= kDegree; ++k) {
      // The product goes to next because coefficient k still reads g[0] to g[k]; writing into g in
      // ascending order would feed changed values into later sums.
      mpfr_set_zero(next[k], 1);
      for (std::size_t j = 0; j < factor.size() && int(j) <= k; ++j) {
        mpfr_mul_d(term, g[k - int(j)], Enclosure::magnitude(factor[j]), MPFR_RNDN);
        mpfr_add(next[k], next[k], term, MPFR_RNDN);
      }
    }
    for (int k = 0; k <= kDegree; ++k) mpfr_set(g[k], next[k], MPFR_RNDN);
  }
  mpfr_set_zero(acc, 1);
  for (int k = 0; k <= kDegree; ++k) {
    if (k < int(p.n)) continue;
    mpfr_set_d(power, p.h, MPFR_RNDN);
    mpfr_pow_ui(power, power, static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_mul(term, g[k], power, MPFR_RNDN);
    mpfr_add(acc, acc, term, MPFR_RNDN);
  }
  // Rounded down so that the conversion to double cannot lift the reference above the 256-bit sum.
  const double result = mpfr_get_d(acc, MPFR_RNDD);
  for (int k = 0; k <= kDegree; ++k)
    mpfr_clears(e[k], g[k], next[k], static_cast<mpfr_ptr>(nullptr));
  mpfr_clears(w, term, acc, power, q, static_cast<mpfr_ptr>(nullptr));
  return result;
}

// The phase is t and the only factor is 1, so with the defaults of Problem the majorant is e^(2 pi
// t), taken at h = 1/2 from order 24.
Problem linear_phase() {
  Problem p;
  p.phase[1] = {1.0, 1.0};
  p.factors = {points({1.0})};
  return p;
}

TEST(CauchyTailBound, LinearPhaseTakesTheBestOfItsCandidateRadii) {
  const Problem p = linear_phase();
  const CauchyTailBound bound = p.direct();
  ASSERT_TRUE(bound.certified);
  EXPECT_NEAR(bound.bound, 1.99e-11, 0.01e-11);

  // Each candidate on its own: R = 4 is the best; R = 24 exists but is far worse.
  const CauchyMagnitudes q = series_magnitudes(p.phase);
  const auto views = p.views();
  const CauchyFactorMagnitudes m = factor_magnitudes(views);
  const Enclosure pi{3.141592653589793, 3.1415926535897936};
  // Doubling is exact, so one step outward on each side still encloses 2 pi. The comparison at R =
  // 4 below is bit for bit and therefore depends on these two ends.
  const Enclosure w{next_down(2 * pi.lower), next_up(2 * pi.upper)};
  // Cauchy's estimate here is e^(2 pi R) (h/R)^24 / (1 - h/R). At R = 4 that is 8.23e10 x 8^-24 /
  // 0.875 = 1.99e-11. Smaller radii lose through the power, larger ones through the exponential.
  const struct {
    double r;
    double expected;
  } radii[] = {{1.0, 6.4e-5}, {2.0, 1.36e-9}, {4.0, 1.99e-11}, {8.0, 9.1e-8}};
  for (const auto& c : radii) {
    CauchyContext context{nullptr, 1, 24, nullptr};
    const CauchyTailBound at = cauchy_bound_at_radius(q, m, 1, 1.0, w, 0.5, c.r, context);
    ASSERT_TRUE(at.certified) << c.r;
    EXPECT_NEAR(at.bound / c.expected, 1.0, 0.01) << c.r;
    if (c.r == 4.0) {
      EXPECT_TRUE(same_bits(at.bound, bound.bound));
    }
  }

  // The exact tail pi^24/24! + ... lies below.
  const double tail = majorant_tail(p);
  EXPECT_NEAR(tail, 1.57e-12, 0.01e-12);
  EXPECT_GE(bound.bound, tail);

  // The candidates are 1, 2, 4, 8 and 24, each evaluated once: the plan keeps one slot
  // per power-of-two radius in the order they were asked for, and the search asked for
  // the slopes at 2 and 4 only.
  CauchyPhasePlan plan(p.phase.data());
  EXPECT_EQ(cauchy_tail_bound_cached(plan, views, 1.0, 1, 0.5, 24, nullptr), bound);
  const double slots[] = {1.0, 2.0, 4.0, 8.0};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plan.slots()[i].radius, slots[i]);
  // Radius 24 is no power of two, so it leaves slot 4 empty. In the mask below, bit e stands for
  // radius 2^e, which makes bits 1 and 2 the radii 2 and 4.
  EXPECT_EQ(plan.slots()[4].state, PhasePlanSlot::kEmpty);
  EXPECT_EQ(plan.derivative_filled(), (1u << 1) | (1u << 2));
}

TEST(CauchyTailBound, TrivialAndInvalidInputs) {
  const Problem base = linear_phase();
  const struct Case {
    const char* name;
    void (*change)(Problem&);
    bool certified;
    bool zero;  // when certified: the bound is exactly 0
  } cases[] = {
      {"c = 0", [](Problem& p) { p.c = 0.0; }, true, true},
      {"c = -0", [](Problem& p) { p.c = -0.0; }, true, true},
      {"h = 0", [](Problem& p) { p.h = 0.0; }, true, true},
      {"an all-zero factor",
       [](Problem& p) {
         p.factors.push_back(points({0, 0, -0.0}));
       },
       true, true},
      {"d = 0, short factors",
       [](Problem& p) {
         // A zero harmonic turns the exponential into 1, so the function is a polynomial of degree
         // 2 with no terms from n = 24 on.
         p.d = 0;
         p.factors = {points({1, 2, 3})};
       },
       true, true},
      {"constant phase, short factors",
       [](Problem& p) {
         p.phase = {};
         p.phase[0] = {0.3, 0.4};
         p.factors = {points({1, 2, 3}), points({1, 0, 0, 0})};
       },
       true, true},
      {"d = 0, long factors",
       [](Problem& p) {
         // The factor degrees add to 11 + 12 = 23, still below n = 24, so the reference tail is 0.
         // The table nevertheless expects a positive bound here, unlike the exact zero for the
         // short factors.
         p.d = 0;
         p.factors = {points({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
                      points({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})};
       },
       true, false},
      {"b = 0", [](Problem& p) { p.factors.clear(); }, false, false},
      {"b = 4",
       [](Problem& p) {
         p.factors = {points({1}), points({1}), points({1}), points({1})};
       },
       false, false},
      {"an empty factor", [](Problem& p) { p.factors.push_back({}); }, false, false},
      {"a 21-coefficient factor",
       [](Problem& p) {
         p.factors = {Series(21, {0.5, 0.5})};
       },
       false, false},
      {"n = 0", [](Problem& p) { p.n = 0; }, false, false},
      {"n = 65", [](Problem& p) { p.n = 65; }, false, false},
      {"n = 64", [](Problem& p) { p.n = 64; }, true, false},
      {"d = 2^53",
       [](Problem& p) {
         // Up to 2^53 every integer has an exact double; 2^53 + 1, the next case, has none. The
         // phase slope 1e-17 keeps the exponent at radius 1 near 2 pi x 0.09 = 0.57, so a finite
         // bound exists.
         p.d = std::uint64_t{1} << 53;
         p.phase[1] = {1e-17, 1e-17};
       },
       true, false},
      {"d = 2^53 + 1", [](Problem& p) { p.d = (std::uint64_t{1} << 53) + 1; }, false, false},
      {"c = NaN", [](Problem& p) { p.c = kNaN; }, false, false},
      {"c < 0", [](Problem& p) { p.c = -1e-300; }, false, false},
      {"c = inf", [](Problem& p) { p.c = kInf; }, false, false},
      {"h < 0", [](Problem& p) { p.h = -0.5; }, false, false},
      {"h = inf", [](Problem& p) { p.h = kInf; }, false, false},
      {"a NaN phase bound",
       [](Problem& p) {
         p.phase[7] = {0.0, kNaN};
       },
       false, false},
      {"an infinite factor bound",
       [](Problem& p) {
         p.factors[0][0] = {1.0, kInf};
       },
       false, false},
      {"h = 2^30", [](Problem& p) { p.h = 1073741824.0; }, false, false},
      {"a huge exponent",
       [](Problem& p) {
         // The estimate needs a radius above h = 0.5, where the exponent already passes 2 pi x 1e6
         // x 0.5 = 3.1e6; a double overflows at about e^710.
         p.phase[1] = {1e6, 1e6};
       },
       false, false},
  };
  for (const Case& c : cases) {
    Problem p = base;
    c.change(p);
    const CauchyTailBound bound = p.direct();
    EXPECT_EQ(bound.certified, c.certified) << c.name;
    if (c.certified && c.zero) {
      // The zero must be +0 even for c = -0, since same_bits would reject -0.
      EXPECT_TRUE(same_bits(bound.bound, 0.0)) << c.name;
    }
    if (c.certified && !c.zero) {
      EXPECT_GT(bound.bound, 0.0) << c.name;
      EXPECT_GE(bound.bound, majorant_tail(p)) << c.name;
    }
  }

  // A 21-coefficient phase is refused too (the problem type holds only 20).
  const Series long_phase(21, {0.0, 0.0});
  const auto views = base.views();
  EXPECT_FALSE(cauchy_tail_bound(long_phase, views, 1.0, 1, 0.5, 24).certified);
  EXPECT_FALSE(cauchy_tail_bound({}, views, 1.0, 1, 0.5, 24).certified);
}

// The starting radius lies strictly above h and never below 1 in these cases: 0.0625 starts at 1,
// while 1.0 starts at 2 because the geometric sum needs h/R below 1.
TEST(CauchyTailBound, SearchStartsAtTheFirstPowerOfTwoAboveH) {
  const struct {
    double h;
    double start;
  } cases[] = {{0.9, 1.0}, {0.0625, 1.0}, {1.0, 2.0}, {3.0, 4.0}, {1000.0, 1024.0}};
  for (const auto& c : cases) {
    Problem p;
    p.phase[1] = {1e-9, 1e-9};
    p.factors = {points({1.0, 0.5})};
    p.h = c.h;
    CauchyPhasePlan plan(p.phase.data());
    const auto views = p.views();
    const CauchyTailBound bound =
        cauchy_tail_bound_cached(plan, views, p.c, p.d, p.h, p.n, nullptr);
    EXPECT_TRUE(bound.certified) << c.h;
    // Slot 0 shows the first power-of-two radius requested, as long as the search asks for no more
    // than five; a sixth would overwrite it.
    EXPECT_EQ(plan.slots()[0].radius, c.start) << c.h;
  }
}

// Random problems: phases of 1..20 coefficients with widened bounds, one to three factors,
// amplitudes, harmonics and radii over a wide range.
std::vector<Problem> random_problems() {
  // The draws form one sequence from a fixed seed, so adding or removing one changes the problems
  // after it, including the one AllocatesNothing picks by index. The standard leaves the algorithm
  // of uniform_real_distribution open, so values can differ between libraries.
  std::mt19937_64 rng(20260119);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<Problem> problems;
  const double radii[] = {0.001, 0.1, 0.5, 0.9, 1.0, 1.5, 3.0, 17.0};
  for (int i = 0; i < 48; ++i) {
    Problem p;
    const std::size_t a = 1 + static_cast<std::size_t>(rng() % 20);
    const double scale = std::pow(10.0, -1.0 - double(rng() % 6));
    for (std::size_t k = 0; k < a; ++k) {
      const double v = unit(rng) * std::pow(scale, double(k));
      // Widening by |v| instead of v keeps lower <= upper when v is negative.
      p.phase[k] = {v - std::abs(v) * 1e-12, v + std::abs(v) * 1e-12};
    }
    const std::size_t b = 1 + static_cast<std::size_t>(rng() % 3);
    for (std::size_t j = 0; j < b; ++j) {
      Series factor;
      const std::size_t len = 1 + static_cast<std::size_t>(rng() % 20);
      for (std::size_t k = 0; k < len; ++k) {
        const double v = unit(rng) * std::pow(0.5, double(k));
        factor.push_back({v, v + 1e-14});
      }
      p.factors.push_back(factor);
    }
    p.c = std::abs(unit(rng)) * 3.0;
    p.d = 1 + rng() % 40;
    p.h = radii[rng() % std::size(radii)];
    // Every fourth problem draws an order from 1 to 64; the others use 24, the order for which
    // TailPowerCache stores powers.
    p.n = i % 4 == 0 ? 1 + static_cast<std::uint32_t>(rng() % 64) : 24;
    problems.push_back(p);
  }
  return problems;
}

TEST(CauchyTailBound, HoldsTheMajorantTail) {
  int certified = 0;
  for (const Problem& p : random_problems()) {
    const CauchyTailBound bound = p.direct();
    // A refusal claims nothing and is skipped. The count after the loop demands that more than
    // half of the 48 problems are certified, so the test cannot pass on refusals alone.
    if (!bound.certified) continue;
    ++certified;
    const double tail = majorant_tail(p);
    EXPECT_GE(bound.bound, tail) << p.h << " " << p.d << " " << p.n;
  }
  EXPECT_GT(certified, 24);
}

TEST(CauchyTailBound, CachedPathsGiveTheDirectBits) {
  for (const Problem& p : random_problems()) {
    const auto views = p.views();
    const CauchyTailBound direct = p.direct();
    TailPowerCache powers;
    CauchyPhasePlan plan(p.phase.data());
    TailPowerCache plan_powers;
    // Twice each: the second call answers from what the first one filled.
    for (int round = 0; round < 2; ++round) {
      const CauchyTailBound with_powers =
          cauchy_tail_bound_powers(p.phase, views, p.c, p.d, p.h, p.n, powers);
      const CauchyTailBound with_plan =
          cauchy_tail_bound_cached(plan, views, p.c, p.d, p.h, p.n, &plan_powers);
      EXPECT_EQ(with_powers.certified, direct.certified);
      EXPECT_EQ(with_plan.certified, direct.certified);
      if (direct.certified) {
        EXPECT_TRUE(same_bits(with_powers.bound, direct.bound)) << p.h << " " << p.n;
        EXPECT_TRUE(same_bits(with_plan.bound, direct.bound)) << p.h << " " << p.n;
      }
    }
    // The plan keys its exponential bounds by the harmonic number: another d shares the
    // majorants but not the exponentials.
    Problem other = p;
    // Only d changes: the copied phase has the same values, so the majorants stored in plan still
    // apply.
    other.d = p.d + 1;
    const auto other_views = other.views();
    const CauchyTailBound other_direct = other.direct();
    const CauchyTailBound other_plan =
        cauchy_tail_bound_cached(plan, other_views, other.c, other.d, other.h, other.n, nullptr);
    EXPECT_EQ(other_plan.certified, other_direct.certified);
    if (other_direct.certified) {
      EXPECT_TRUE(same_bits(other_plan.bound, other_direct.bound));
    }
  }
}

TEST(CauchyTailBound, PowerCacheFollowsTheEvaluationRadius) {
  Problem p = linear_phase();
  const auto views = p.views();
  TailPowerCache powers;
  ASSERT_TRUE(cauchy_tail_bound_powers(p.phase, views, 1.0, 1, 0.5, 24, powers).certified);
  EXPECT_EQ(powers.keyed, 1u);
  EXPECT_EQ(powers.key, 0.5);
  // Entry e belongs to radius 2^e: entry 2 is radius 4 with the ratio 0.5/4 = 0.125, while radius
  // 2^16 was not visited.
  EXPECT_EQ(powers.entries[2].filled, 1u);
  EXPECT_EQ(powers.entries[2].power, tail_power(Enclosure::div({0.5, 0.5}, {4.0, 4.0})));
  EXPECT_EQ(powers.entries[16].filled, 0u);

  // A new h empties the cache and fills it again for the new radius.
  const CauchyTailBound direct = cauchy_tail_bound(p.phase, views, 1.0, 1, 0.3, 24);
  const CauchyTailBound cached = cauchy_tail_bound_powers(p.phase, views, 1.0, 1, 0.3, 24, powers);
  EXPECT_TRUE(same_bits(cached.bound, direct.bound));
  EXPECT_EQ(powers.key, 0.3);
  for (std::size_t e = 0; e < powers.entries.size(); ++e) {
    if (powers.entries[e].filled == 1) {
      EXPECT_EQ(powers.entries[e].power,
                tail_power(
                    Enclosure::div({0.3, 0.3}, {std::ldexp(1.0, int(e)), std::ldexp(1.0, int(e))})))
          << e;
    }
  }

  // Another order than 24 never touches it.
  const TailPowerCache before = powers;
  ASSERT_TRUE(cauchy_tail_bound_powers(p.phase, views, 1.0, 1, 0.7, 20, powers).certified);
  EXPECT_EQ(powers.key, before.key);
  for (std::size_t e = 0; e < powers.entries.size(); ++e) {
    EXPECT_EQ(powers.entries[e].filled, before.entries[e].filled) << e;
  }
}

TEST(CauchyTailBound, AllocatesNothing) {
  // Index 3 is no multiple of 4, so n = 24 and the power cache takes part. The problem, its views
  // and both caches are set up before the counter starts, because the first two allocate vectors.
  const Problem p = random_problems()[3];
  const auto views = p.views();
  TailPowerCache powers;
  CauchyPhasePlan plan(p.phase.data());
  testing_support::AllocationCounter counter;
  (void)cauchy_tail_bound(p.phase, views, p.c, p.d, p.h, p.n);
  (void)cauchy_tail_bound_powers(p.phase, views, p.c, p.d, p.h, p.n, powers);
  (void)cauchy_tail_bound_cached(plan, views, p.c, p.d, p.h, p.n, &powers);
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(CauchyMagnitudes, TakeTheLargerEndAndPadWithZeros) {
  // The end with the larger absolute value counts, on either side of zero: [-4, 1] gives 4 and
  // [-1, 5] gives 5.
  const Series p = {{0.5, 2.0}, {-3.0, -1.0}, {-4.0, 1.0}, {-1.0, 5.0}, {-0.0, 0.0}};
  const CauchyMagnitudes q = series_magnitudes(p);
  const double expected[] = {2.0, 3.0, 4.0, 5.0, 0.0};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(q[k], expected[k]) << k;
  for (std::size_t k = 5; k < 20; ++k) EXPECT_EQ(q[k], 0.0) << k;

  const Series f = points({-2.0, 7.0});
  const std::span<const Enclosure> rows[] = {p, f};
  const CauchyFactorMagnitudes m = factor_magnitudes(rows);
  EXPECT_EQ(m[0], q);
  EXPECT_EQ(m[1][0], 2.0);
  EXPECT_EQ(m[1][1], 7.0);
  EXPECT_EQ(m[2], CauchyMagnitudes{});
}

}  // namespace
}  // namespace dsp
