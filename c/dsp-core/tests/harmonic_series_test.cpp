/*
 * Checks the harmonic table and the series built on it against references in 256-bit MPFR and
 * exact GMP rationals, far finer than the doubles under test. The table tests recompute entries
 * from pi and then cover sizes and memory reservations. The series tests hand a coefficient list,
 * a shared table and an expected count to build, and read back the state and the derivative
 * bounds. Most comparisons are one-sided: an enclosure has to contain the reference, or a bound
 * has to be at least as large.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/memory/resources.h"
#include "dsp/periodic/taylor/series.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr mpfr_prec_t kBits = 256;

// The byte count has to agree with the row count: a row is 24 enclosures of two doubles, 24 * 16 =
// 384 bytes. Passing nullopt builds the table without a pool reservation.
std::shared_ptr<const HarmonicTable> table_of(std::uint64_t count) {
  return HarmonicTable::build(count, count * 384, std::nullopt);
}

// Both ends are closed, so v equal to a bound is held. mpfr_cmp_d compares the full 256-bit value;
// rounding v to double first could move it across a bound.
bool holds(Enclosure e, const mpfr_t v) {
  return mpfr_cmp_d(v, e.lower) >= 0 && mpfr_cmp_d(v, e.upper) <= 0;
}

TEST(HarmonicTaylorRatios, UnitStep) {
  const auto empty = harmonic_taylor_ratios(0, {1, 1});
  EXPECT_TRUE(empty.empty());
  // Capacity is checked besides size, so a zero count must not hold any storage either.
  EXPECT_EQ(empty.capacity(), 0u);
  const auto rows = harmonic_taylor_ratios(3, {1, 1});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], (Enclosure{0.9999999999999999, 1.0000000000000002}));
  // With a step of 1 the last slot is 1 / (23 * 24) = 1/552, which no double represents. The
  // bounds convert to rationals exactly, so the comparison adds no rounding.
  const mpq_class ratio(1, 552);
  EXPECT_TRUE(mpq_class(rows[0][23].lower) <= ratio && ratio <= mpq_class(rows[0][23].upper));
}

// Every slot holds (h 2 pi)^2 / (k (k + 1)) for the true pi.
TEST(HarmonicTable, EntriesHoldTheExactRatios) {
  const auto table = table_of(kHarmonicLimit);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->count(), kHarmonicLimit);
  EXPECT_EQ(table->two_pi(), (Enclosure{6.283185307179585, 6.283185307179588}));
  mpfr_t omega, ratio;
  mpfr_inits2(kBits, omega, ratio, static_cast<mpfr_ptr>(nullptr));
  for (std::size_t h : {1u, 2u, 3u, 100u, 1024u, 2047u}) {
    // Harmonic h lives at index h - 1; harmonic 0 has no row.
    const HarmonicRow& row = table->entries()[h - 1];
    mpfr_const_pi(omega, MPFR_RNDN);
    mpfr_mul_ui(omega, omega, 2 * h, MPFR_RNDN);
    // The ratio formula would divide by zero at k = 0, so slot 0 holds the angle h 2 pi itself.
    // For h = 1 slot 1 then holds about 39.478 / 2 = 19.739.
    EXPECT_TRUE(holds(row[0], omega)) << h;
    for (unsigned k = 1; k < 24; ++k) {
      mpfr_sqr(ratio, omega, MPFR_RNDN);
      mpfr_div_ui(ratio, ratio, k * (k + 1), MPFR_RNDN);
      EXPECT_TRUE(holds(row[k], ratio)) << h << " " << k << ": " << row[k];
    }
  }
  mpfr_clears(omega, ratio, static_cast<mpfr_ptr>(nullptr));
}

TEST(HarmonicTable, Layout) {
  // Counts from 1 to 2047 have a layout; the values just outside that range give none.
  EXPECT_FALSE(HarmonicTable::layout(0));
  EXPECT_FALSE(HarmonicTable::layout(2048));
  EXPECT_EQ(HarmonicTable::layout(1), (HarmonicLayout{1, 384}));
  EXPECT_EQ(HarmonicTable::layout(2047), (HarmonicLayout{2047, 786048}));
}

TEST(HarmonicTable, ReservationMustMatchTheTable) {
  const ResourcePool pool({1 << 20, 8});
  struct Case {
    const char* what;
    std::uint64_t count, reserved_bytes, bytes, allocations;
    bool built;
  };
  // Four rows need 4 * 384 = 1536 bytes in one allocation. The refused cases are one byte short,
  // sized for three rows (1152), split into two allocations, or consistent in size (2048 * 384 =
  // 786432) but past the row limit.
  const Case cases[] = {
      {"exact", 4, 1536, 1536, 1, true},
      {"two allocations", 4, 1536, 1536, 2, false},
      {"too few bytes", 4, 1536, 1535, 1, false},
      {"bytes of another count", 4, 1152, 1152, 1, false},
      {"count past the limit", 2048, 786432, 786432, 1, false},
  };
  for (const Case& c : cases) {
    auto reservation = pool.reserve(c.bytes, c.allocations);
    ASSERT_TRUE(reservation) << c.what;
    // The reservation moves into build. A built table keeps its bytes reserved for as long as it
    // lives, while a refusal has to give them back before returning.
    auto table = HarmonicTable::build(c.count, c.reserved_bytes, std::move(*reservation));
    EXPECT_EQ(table != nullptr, c.built) << c.what;
    EXPECT_EQ(pool.reserved().bytes, c.built ? c.bytes : 0) << c.what;
    table.reset();
    EXPECT_EQ(pool.reserved().bytes, 0u) << c.what;
  }
}

TEST(HarmonicSeries, ZeroSeries) {
  const std::vector<HarmonicCoefficient> zeros(5);
  // Five coefficients on eight rows: a table may be longer than the series that uses it.
  const auto series = HarmonicSeries::build(zeros, table_of(8), 5);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->state(), SeriesState::Zero);
  for (double b : series->derivative_bounds()) EXPECT_EQ(b, 0.0);
}

TEST(HarmonicSeries, UnitFirstHarmonic) {
  // The single coefficient 1 stands for f(t) = 2 cos(2 pi t), so the peaks are 2 for the value and
  // 4 pi for the first derivative.
  const std::vector<HarmonicCoefficient> c{{1, 0}};
  const auto series = HarmonicSeries::build(c, table_of(1), 1);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->state(), SeriesState::Normal);
  const auto& b = series->derivative_bounds();
  EXPECT_GT(b[0], 2.0);
  EXPECT_LT(b[0], 2.0 + 1e-14);
  mpfr_t v;
  mpfr_init2(v, kBits);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_ui(v, v, 4, MPFR_RNDN);
  EXPECT_LE(mpfr_cmp_d(v, b[1]), 0) << b[1];
  EXPECT_NEAR(b[1], 4 * M_PI, 1e-13);
  mpfr_clear(v);
  EXPECT_EQ(series->coefficients().size(), 1u);
  EXPECT_EQ(series->two_pi(), series->table().two_pi());
}

TEST(HarmonicSeries, RefusedCoefficientLists) {
  const auto table = table_of(4);
  std::vector<HarmonicCoefficient> huge(2047);
  // Each coefficient is finite, but harmonic 2001 has an angle near 12573, and at order 3 the
  // bound is about 2e300 * 12573^3 / 6 = 6.6e311, beyond the double range.
  huge[2000] = {1e300, 0};
  struct Case {
    const char* what;
    std::vector<HarmonicCoefficient> c;
    std::shared_ptr<const HarmonicTable> table;
    std::size_t expected;
  };
  const Case cases[] = {
      {"empty", {}, table, 0},
      {"longer than the table", std::vector<HarmonicCoefficient>(5, {1, 0}), table, 5},
      {"other than the expected count", {{1, 0}, {0, 1}}, table, 3},
      {"NaN part", {{1, 0}, {kNaN, 1}}, table, 2},
      {"infinite part", {{1, kInf}}, table, 1},
      {"bound overflows", huge, table_of(2047), 2047},
      {"no table", {{1, 0}}, nullptr, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(HarmonicSeries::build(c.c, c.table, c.expected)) << c.what;
  }
}

// B_D >= |f^(D)(t)| / D! at sampled phases, f^(D) evaluated at 256 bits.
TEST(HarmonicSeries, DerivativeBoundsHoldTheDerivatives) {
  base::SplitMix64 rng(11);
  const auto table = table_of(12);
  std::vector<HarmonicCoefficient> c(12);
  for (std::size_t i = 0; i < c.size(); ++i) {
    // Indices 1, 4, 7 and 10 stay zero, so the series has gaps between its harmonics.
    if (i % 3 == 1) continue;
    c[i] = {rng.next_unit() * 2 - 1, rng.next_unit() * 2 - 1};
  }
  const auto series = HarmonicSeries::build(c, table, c.size());
  ASSERT_TRUE(series);
  mpfr_t sum, term, angle, pi, factor;
  mpfr_inits2(kBits, sum, term, angle, pi, factor, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  for (int sample = 0; sample < 16; ++sample) {
    const double t = rng.next_unit();
    for (unsigned d = 0; d < kTaylorOrders; ++d) {
      // f^(d)(t) = sum 2 Re(c_k (i w_k)^d e^(i w_k t)), w_k = 2 pi k.
      mpfr_set_ui(sum, 0, MPFR_RNDN);
      for (std::size_t i = 0; i < c.size(); ++i) {
        mpfr_mul_ui(angle, pi, 2 * (i + 1), MPFR_RNDN);
        // The power must be taken while angle still holds w_k; the next step multiplies it by t.
        mpfr_pow_ui(factor, angle, d, MPFR_RNDN);
        mpfr_mul_d(angle, angle, t, MPFR_RNDN);
        // Re(c i^d e^(i a)) = Re(c e^(i (a + d pi / 2))).
        mpfr_set(term, pi, MPFR_RNDN);
        // Half of an integer is exact in binary, so the shift by d quarter turns loses nothing
        // here.
        mpfr_mul_d(term, term, 0.5 * d, MPFR_RNDN);
        mpfr_add(angle, angle, term, MPFR_RNDN);
        mpfr_t cs, sn;
        mpfr_inits2(kBits, cs, sn, static_cast<mpfr_ptr>(nullptr));
        mpfr_sin_cos(sn, cs, angle, MPFR_RNDN);
        mpfr_mul_d(cs, cs, c[i].re, MPFR_RNDN);
        mpfr_mul_d(sn, sn, c[i].im, MPFR_RNDN);
        // The real part of (re + i im)(cos + i sin) is re cos - im sin.
        mpfr_sub(term, cs, sn, MPFR_RNDN);
        mpfr_mul(term, term, factor, MPFR_RNDN);
        mpfr_mul_ui(term, term, 2, MPFR_RNDN);
        mpfr_add(sum, sum, term, MPFR_RNDN);
        mpfr_clears(cs, sn, static_cast<mpfr_ptr>(nullptr));
      }
      mpfr_fac_ui(term, d, MPFR_RNDN);
      mpfr_div(sum, sum, term, MPFR_RNDN);
      mpfr_abs(sum, sum, MPFR_RNDN);
      EXPECT_LE(mpfr_cmp_d(sum, series->derivative_bounds()[d]), 0) << "order " << d << " at " << t;
    }
  }
  mpfr_clears(sum, term, angle, pi, factor, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
}  // namespace dsp
