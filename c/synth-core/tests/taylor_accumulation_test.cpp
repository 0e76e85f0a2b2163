/*
 * Checks interval arithmetic on truncated power series against exact values computed with MPFR.
 * Inputs are random doubles turned into zero-width intervals, and each resulting enclosure must
 * contain the exact coefficient. Where a packed path exists, it must also reproduce the bits of a
 * scalar reference. The later tests cover a memo that stores a series about an anchor time and
 * re-expands it about another time or time range, including how it replaces entries and which
 * inputs it refuses.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "base/cpu_features.h"
#include "synth/phase_reconstruction/integration/anchor_derivatives.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"

namespace synth {
namespace {

using dsp::Enclosure;

// A 4096-bit MPFR value: every sum and product of these binary64 inputs is exact.
struct Big {
  mpfr_t v;
  Big() {
    mpfr_init2(v, 4096);
    // A newly initialised MPFR number is NaN, and sums are accumulated from here, so it has to be
    // set to zero first.
    mpfr_set_zero(v, 1);
  }
  explicit Big(double x) : Big() { mpfr_set_d(v, x, MPFR_RNDN); }
  ~Big() { mpfr_clear(v); }
  // Each Big owns its MPFR storage. Copying allocates a new number through the default constructor
  // and then copies the value, so the destructor never clears the same storage twice.
  Big(const Big& o) : Big() { mpfr_set(v, o.v, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v, o.v, MPFR_RNDN);
    return *this;
  }
  Big& operator+=(const Big& o) {
    mpfr_add(v, v, o.v, MPFR_RNDN);
    return *this;
  }
  friend Big operator*(const Big& a, const Big& b) {
    Big r;
    mpfr_mul(r.v, a.v, b.v, MPFR_RNDN);
    return r;
  }
  bool inside(const Enclosure& e) const {
    // Both bounds are inclusive, so a zero-width enclosure passes when it equals the exact value.
    return mpfr_cmp_d(v, e.lower) >= 0 && mpfr_cmp_d(v, e.upper) <= 0;
  }
};

std::vector<double> random_values(std::size_t n, std::uint64_t seed, double scale,
                                  int zero_every = 0) {
  // A fixed seed gives the same values on every run. A nonzero zero_every puts zeros at index 0
  // and at each multiple of it, so paths that skip zeros are used too.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = zero_every != 0 && i % zero_every == 0 ? 0.0 : u(rng) * scale;
  return out;
}

std::vector<Enclosure> points(const std::vector<double>& x) {
  std::vector<Enclosure> e;
  for (double v : x) e.push_back({v, v});
  return e;
}

bool same_bits(const Enclosure& a, const Enclosure& b) {
  // Comparing bit patterns tells -0.0 from 0.0, which == would treat as equal.
  return std::bit_cast<std::uint64_t>(a.lower) == std::bit_cast<std::uint64_t>(b.lower) &&
         std::bit_cast<std::uint64_t>(a.upper) == std::bit_cast<std::uint64_t>(b.upper);
}

// Without AVX2 this is false and the packed comparisons below run with the packed flag off.
const bool kPacked = (base::cpu_features() & base::kCpuAvx2) != 0;

TEST(TaylorAccumulation, ProductHoldsTheExactTruncatedProduct) {
  struct Case {
    std::size_t la, lb;
    int zero_every;
  };
  // The lengths lie below and above the 24 coefficients kept. With 10 and 30 terms, the entries of
  // b past index 23 must not contribute, and a also has a zero at every third place.
  for (const Case c : {Case{24, 24, 0}, Case{10, 30, 3}, Case{25, 5, 0}, Case{1, 24, 0}}) {
    const auto a = random_values(c.la, 1, 1.0, c.zero_every);
    const auto b = random_values(c.lb, 2, 3.0);
    const Series24 scalar = multiply_series_scalar(points(a), points(b));
    const Series24 packed = multiply_series(kPacked, points(a), points(b));
    for (std::size_t n = 0; n < 24; ++n) {
      Big exact;
      for (std::size_t i = 0; i < c.la && i <= n; ++i) {
        if (n - i < c.lb) exact += Big(a[i]) * Big(b[n - i]);
      }
      EXPECT_TRUE(exact.inside(scalar[n])) << c.la << " " << c.lb << " " << n;
      EXPECT_TRUE(same_bits(scalar[n], packed[n])) << c.la << " " << c.lb << " " << n;
    }
  }
  const std::vector<Enclosure> zeros(24, Enclosure{0.0, 0.0});
  for (const Enclosure& e : multiply_series(kPacked, zeros, points(random_values(24, 3, 1.0)))) {
    // Zero inputs must give exactly zero and not a tiny interval around it, as outward rounding
    // alone could produce.
    EXPECT_TRUE(e.lower == 0.0 && e.upper == 0.0);
  }
}

TEST(TaylorAccumulation, ProjectionHoldsTheExactSums) {
  const auto x = random_values(24, 4, 2.0, 5);
  ProjectionMatrix m{};
  const auto mv = random_values(8 * 24, 5, 1.0, 7);
  for (std::size_t r = 0; r < 8; ++r) {
    for (std::size_t k = 0; k < 24; ++k) m[r][k] = {mv[24 * r + k], mv[24 * r + k]};
  }
  Series24 xs{};
  for (std::size_t k = 0; k < 24; ++k) xs[k] = {x[k], x[k]};
  const auto scalar = project_series(false, xs, m);
  const auto packed = project_series(kPacked, xs, m);
  for (std::size_t r = 0; r < 8; ++r) {
    Big exact;
    for (std::size_t k = 0; k < 24; ++k) exact += Big(x[k]) * Big(mv[24 * r + k]);
    EXPECT_TRUE(exact.inside(scalar[r])) << r;
    EXPECT_TRUE(same_bits(scalar[r], packed[r])) << r;
  }
}

TEST(TaylorAccumulation, CompositionHoldsTheExactTruncatedPolynomial) {
  const auto c = random_values(30, 6, 1.0);  // only the first 25 count
  const auto s = random_values(25, 7, 0.5);
  const Series25 out = compose_series(points(c), points(s));
  // Horner in exact arithmetic, truncated to degree 24 after every step.
  std::vector<Big> acc(25);
  // Horner's scheme multiplies by s and then adds c[i], from i = 24 down to 0. Dropping powers
  // above 24 at each step loses nothing, because a later multiplication can only raise a power
  // further.
  for (std::size_t i = 25; i-- > 0;) {
    std::vector<Big> next(25);
    for (std::size_t j = 0; j < 25; ++j) {
      for (std::size_t k = 0; j + k < 25; ++k) next[j + k] += acc[j] * Big(s[k]);
    }
    next[0] += Big(c[i]);
    acc = next;
  }
  for (std::size_t k = 0; k < 25; ++k) EXPECT_TRUE(acc[k].inside(out[k])) << k;
  for (const Enclosure& e : compose_series({}, points(s)))
    EXPECT_TRUE(e.lower == 0.0 && e.upper == 0.0);
}

TEST(TaylorAccumulation, MonomialMomentsHoldTheExactIntegrals) {
  struct Case {
    double u, v, w;
  };
  for (const Case c :
       {Case{0.25, 0.75, 1.5}, Case{-1.0, 0.5, -2.0}, Case{0.3, 0.3, 1.0}, Case{0.0, 1.0, 0.0}}) {
    const auto m = monomial_moments({c.u, c.u}, {c.v, c.v}, {c.w, c.w});
    // Named by its bounds, the step gives the same bits.
    Enclosure upper{c.v, c.v}, lower{c.u, c.u};
    for (unsigned k = 0; k <= 30; ++k) {
      EXPECT_EQ(monomial_integral_step(upper, lower, {c.v, c.v}, {c.u, c.u}, {c.w, c.w}, k), m[k]);
    }
    Big up(c.u);
    Big vp(c.v);
    for (unsigned k = 0; k <= 30; ++k) {
      // w (v^(k+1) - u^(k+1)) / (k + 1)
      Big exact;
      mpfr_sub(exact.v, vp.v, up.v, MPFR_RNDN);
      // This division may round, but at 4096 bits the error is far below the spacing of doubles.
      // For u = 0.25, v = 0.75, w = 1.5 and k = 1 the value is 1.5 x (0.5625 - 0.0625) / 2 =
      // 0.375.
      mpfr_div_ui(exact.v, exact.v, k + 1, MPFR_RNDN);
      mpfr_mul_d(exact.v, exact.v, c.w, MPFR_RNDN);
      EXPECT_TRUE(exact.inside(m[k])) << c.u << " " << c.v << " " << k;
      up = up * Big(c.u);
      vp = vp * Big(c.v);
    }
    if (c.w == 0.0) {
      for (const Enclosure& e : m) EXPECT_TRUE(e.is_exact_zero());
    }
  }
}

TEST(AnchorDerivativeMemo, ShiftHoldsTheExactReexpansionOfADegree24Polynomial) {
  const auto cv = random_values(25, 8, 1.0);
  ComponentBounds key;
  key.b.fill(1.0);
  // Entry 24 bounds the size of the top coefficient. The small factor keeps the bound above the
  // true value after rounding; a bound that is too small would let the exact result leave its
  // enclosure.
  key.b[24] = std::abs(cv[24]) * 1.0000001;
  Series25 c{};
  for (std::size_t k = 0; k < 25; ++k) c[k] = {cv[k], cv[k]};
  AnchorDerivativeMemo memo;
  ASSERT_TRUE(memo.store(&key, 0.5, 0.75, c));
  // The reads cover the anchor itself, a later point, a range before the anchor and a range that
  // begins at it. An enclosure for a range must hold at both of its ends.
  for (const auto& [tl, th] :
       {std::pair{0.5, 0.5}, std::pair{0.6, 0.6}, std::pair{0.4, 0.45}, std::pair{0.5, 0.7}}) {
    const auto d = memo.derivatives_at(&key, tl, th);
    ASSERT_TRUE(d.has_value()) << tl;
    // The constant term's remainder alone, without the shift, is a lower bound of its
    // half-width, and almost nothing where delta is a few ulps.
    const auto r0 = memo.constant_remainder(&key, tl, th);
    ASSERT_TRUE(r0.has_value()) << tl;
    EXPECT_LE(2.0 * *r0, (*d)[0].upper - (*d)[0].lower) << tl;
    // At the anchor delta is a few rounding steps wide, and its 24th power is far below 1e-300.
    // For a distance of 0.1 the power is about 1e-24, so the remainder is plainly visible.
    EXPECT_EQ(*r0 < 1e-300, tl == 0.5 && th == 0.5) << tl;
    for (const double t : {tl, th}) {
      // Exact coefficients of the same polynomial about t: sum_k C(k, i) c_k delta^(k - i).
      const Big delta(t - 0.5);  // exact for these times
      for (std::size_t i = 0; i < 25; ++i) {
        Big exact;
        Big power(1.0);
        Big binomial(1.0);
        for (std::size_t k = i; k < 25; ++k) {
          exact += binomial * Big(cv[k]) * power;
          power = power * delta;
          // Multiplying by k + 1 and dividing by k + 1 - i turns C(k, i) into C(k + 1, i). For i =
          // 2 the values run 1, 3, 6, and the division leaves no remainder.
          mpfr_mul_ui(binomial.v, binomial.v, k + 1, MPFR_RNDN);
          mpfr_div_ui(binomial.v, binomial.v, k + 1 - i, MPFR_RNDN);
        }
        EXPECT_TRUE(exact.inside((*d)[i])) << t << " " << i;
      }
    }
  }
  // Anchored at 0 and read at [0, 0], delta is exactly zero: the coefficients come back
  // unchanged.
  ASSERT_TRUE(memo.store(&key, 0.0, 0.75, c));
  const auto same = memo.derivatives_at(&key, 0.0, 0.0);
  ASSERT_TRUE(same.has_value());
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ((*same)[i], c[i]) << i;
  EXPECT_EQ(memo.constant_remainder(&key, 0.0, 0.0), 0.0);
  EXPECT_EQ((*same)[24], (Enclosure{-key.b[24], key.b[24]}));
}

// The shift and remainder step by step as synthetic division, the reference for the
// memo's packed form: the same bits, signs of zero included.
Series25 reference_shift(const Series25& c, Enclosure delta, double L) {
  static constexpr double kBinomial[24] = {
      1,       24,      276,     2024,    10626,   42504,   134596,  346104,
      735471,  1307504, 1961256, 2496144, 2704156, 2496144, 1961256, 1307504,
      735471,  346104,  134596,  42504,   10626,   2024,    276,     24};
  Series25 d{};
  d[0] = c[23];
  for (std::size_t m = 1; m <= 23; ++m) {
    // Going down from j = m keeps d[j - 1] at its value from the previous step. Going upwards
    // would use coefficients that were already updated.
    for (std::size_t j = m; j >= 1; --j) {
      Enclosure next = zero_skipping_product(d[j], delta);
      zero_skipping_accumulate(next, d[j - 1]);
      d[j] = next;
    }
    Enclosure first = zero_skipping_product(d[0], delta);
    zero_skipping_accumulate(first, c[23 - m]);
    d[0] = first;
  }
  const double P = Enclosure::magnitude(delta);
  std::array<Enclosure, 25> pw{};
  pw[0] = {1.0, 1.0};
  for (std::size_t k = 1; k < 25 && P != 0.0; ++k) pw[k] = zero_skipping_product(pw[k - 1], {P, P});
  for (std::size_t i = 0; i < 24; ++i) {
    // The top term c x^24 with |c| up to L adds at most C(24, i) L P^(24 - i) to coefficient i,
    // where P is the largest |delta|. For i = 23 that is 24 L P. The coefficient is widened by
    // this amount both ways, and c[24] itself is never read.
    Enclosure q = zero_skipping_product({L, L}, pw[24 - i]);
    const double r =
        q.is_exact_zero() ? 0.0 : zero_skipping_product(q, {kBinomial[i], kBinomial[i]}).upper;
    zero_skipping_accumulate(d[i], {-r, r});
  }
  d[24] = {-L, L};
  return d;
}

TEST(AnchorDerivativeMemo, ShiftKeepsTheBitsOfSyntheticDivision) {
  ComponentBounds key;
  key.b.fill(1.0);
  int cases = 0;
  // With L = 0 no remainder covers the zeros the shift leaves.
  for (const double L : {1e-3, 0.0})
  for (int zeros : {0, 3, 2}) {
    key.b[24] = L;
    const auto cv = random_values(25, 40 + zeros, 2.0, zeros);
    Series25 c{};
    for (std::size_t k = 0; k < 25; ++k) c[k] = {cv[k], std::nextafter(cv[k], 10.0)};
    // Zeros of either sign among the coefficients, at the top too, where the first steps
    // add a zero to a zero product.
    if (zeros != 0) c[5] = c[22] = c[23] = {-0.0, -0.0};
    // The ranges give a positive delta, a negative one, one that contains zero and a single point
    // far from 0, because the sign of delta decides which bounds form each product.
    for (const auto& [t0, tl, th] : {std::tuple{0.25, 0.3, 0.31}, std::tuple{0.25, 0.1, 0.2},
                                     std::tuple{0.25, 0.2, 0.3}, std::tuple{-3.0, -2.5, -2.5}}) {
      AnchorDerivativeMemo memo;
      ASSERT_TRUE(memo.store(&key, t0, th, c));
      const auto d = memo.derivatives_at(&key, tl, th);
      ASSERT_TRUE(d.has_value());
      const Series25 expected = reference_shift(c, Enclosure::sub({tl, th}, {t0, t0}), key.b[24]);
      for (std::size_t i = 0; i < 25; ++i) EXPECT_TRUE(same_bits((*d)[i], expected[i])) << i;
      ++cases;
    }
  }
  // Two values of L, three zero patterns and four time ranges make 24, so this fails if a loop is
  // cut short.
  EXPECT_EQ(cases, 24);
}

TEST(AnchorDerivativeMemo, SlotsKeysAndInvalidInput) {
  std::array<ComponentBounds, 6> keys{};
  for (auto& k : keys) k.b.fill(0.5);
  Series25 c{};
  c.fill({1.0, 1.0});
  AnchorDerivativeMemo memo;
  // The keys have equal contents, so the memo must tell them apart by address. Four stores fill
  // the slots and bring the cursor back to 0, which makes keys[0] the next entry to be replaced.
  for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(memo.store(&keys[i], 0.0, 1.0, c));
  EXPECT_EQ(memo.cursor(), 0u);
  ASSERT_TRUE(memo.store(&keys[2], 0.1, 1.0, c));  // refresh: the cursor stays
  EXPECT_EQ(memo.cursor(), 0u);
  ASSERT_TRUE(memo.store(&keys[4], 0.0, 1.0, c));  // a fifth key displaces the oldest
  EXPECT_FALSE(memo.derivatives_at(&keys[0], 0.2, 0.3).has_value());
  EXPECT_TRUE(memo.derivatives_at(&keys[1], 0.2, 0.3).has_value());
  EXPECT_FALSE(memo.derivatives_at(&keys[5], 0.2, 0.3).has_value());
  EXPECT_FALSE(memo.constant_remainder(&keys[0], 0.2, 0.3).has_value());
  EXPECT_FALSE(memo.constant_remainder(&keys[1], 0.2, HUGE_VAL).has_value());
  EXPECT_FALSE(memo.derivatives_at(&keys[1], std::nan(""), 0.3).has_value());

  Series25 bad = c;
  bad[7].upper = HUGE_VAL;
  EXPECT_FALSE(memo.store(&keys[5], 0.0, 1.0, bad));
  EXPECT_FALSE(memo.store(&keys[5], 0.0, HUGE_VAL, c));
  ComponentBounds negative = keys[5];
  negative.b[3] = -1e-300;
  EXPECT_FALSE(memo.store(&negative, 0.0, 1.0, c));
  ComponentBounds minus_zero = keys[5];
  // Negative zero is not below zero, so it is accepted although -1e-300 is refused.
  minus_zero.b[3] = -0.0;
  EXPECT_TRUE(memo.store(&minus_zero, 0.0, 1.0, c));

  // A silent component gives exact zeros; L = 0 adds no remainder.
  ComponentBounds silent = keys[5];
  // A bound of 0 on entry 0 marks the component as silent, and that overrides coefficients as
  // large as 1e300.
  silent.b[0] = 0.0;
  Series25 large = c;
  large.fill({1e300, 1e300});
  ASSERT_TRUE(memo.store(&silent, 0.0, 1.0, large));
  const auto silent_d = memo.derivatives_at(&silent, 0.3, 0.4);
  ASSERT_TRUE(silent_d.has_value());
  for (const Enclosure& e : *silent_d) EXPECT_TRUE(e.is_exact_zero());
  ComponentBounds flat = keys[5];
  flat.b[24] = 0.0;
  ASSERT_TRUE(memo.store(&flat, 0.0, 1.0, c));
  const auto d = memo.derivatives_at(&flat, 0.0, 0.0);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE((*d)[24].is_exact_zero());
  EXPECT_EQ((*d)[3], c[3]);
  memo.clear_keys();
  EXPECT_FALSE(memo.derivatives_at(&flat, 0.0, 0.0).has_value());
}

}  // namespace
}  // namespace synth
