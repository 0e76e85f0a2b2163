/*
 * Tests the path from harmonic coefficients to Taylor slots: a table and coefficients make a
 * series, and the phase range [a, b] becomes a ball around the rotation whose powers drive the
 * terms. Term k must enclose the k-th derivative divided by k! at every phase in the range.
 * Results are held against closed forms, a plain step-by-step reference that must agree bit for
 * bit, and 256-bit mpfr values. The last tests require that preparation does not allocate and that
 * series and tables can be shared between threads.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/periodic/scalar_bounds.h"
#include "dsp/periodic/taylor/preparation.h"
#include "dsp/spectral_proof/trig.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Binary64 carries 53 bits, so rounding at 256 bits is tiny beside the widths of the enclosures
// being tested.
constexpr mpfr_prec_t kBits = 256;

std::shared_ptr<const HarmonicTable> table_of(std::uint64_t count) {
  return HarmonicTable::build(count, count * 384, std::nullopt);
}

HarmonicSeries series_of(std::vector<HarmonicCoefficient> c,
                         const std::shared_ptr<const HarmonicTable>& table) {
  auto s = HarmonicSeries::build(c, table, c.size());
  if (!s) ADD_FAILURE() << "series refused";
  return std::move(*s);
}

// A NaN bound makes this false, so a broken enclosure cannot pass as one that holds x.
bool contains(Enclosure e, double x) {
  return e.lower <= x && x <= e.upper;
}

bool finite(Enclosure e) {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// For a point interval the ball must have the same centre as the box conversion and a radius only
// slightly larger. The 1e-300 leaves room for strict growth where the conversion radius is zero,
// and the relative term leaves room everywhere else.
TEST(PhaseRotation, RadiusOfPointAndWideIntervals) {
  const Enclosure two_pi = table_of(1)->two_pi();
  for (double c : {0.0, 0.1, 0.3333, 0.75, 12.5}) {
    const auto ball = phase_rotation_enclosure(two_pi.lower, two_pi.upper, c, c);
    ASSERT_TRUE(ball) << c;
    const TurnSinCos point = turn_sincos_interval(c, c);
    const PhasorBall conversion = ComplexBox::to_ball({point.cosine, point.sine});
    EXPECT_EQ(ball->c_re, conversion.c_re);
    EXPECT_EQ(ball->c_im, conversion.c_im);
    EXPECT_GT(ball->radius, conversion.radius) << c;
    EXPECT_LT(ball->radius, conversion.radius + 1e-300 + 4 * std::abs(conversion.radius) * 1e-15)
        << c;
  }
  // Ten turns cover the whole circle many times over, so the radius is expected at a fixed 4.0
  // instead of growing with the interval.
  EXPECT_EQ(phase_rotation_enclosure(2 * M_PI, 2 * M_PI, 0, 10)->radius, 4.0);
  EXPECT_EQ(phase_rotation_enclosure(2 * M_PI, 2 * M_PI, 0, kNaN), std::nullopt);
  EXPECT_EQ(phase_rotation_enclosure(2 * M_PI, 2 * M_PI, kInf, 1), std::nullopt);
}

// |e^(2 pi i t) - centre| <= radius at sampled t, computed at 256 bits.
TEST(PhaseRotation, HoldsTheRotationOverTheInterval) {
  base::SplitMix64 rng(3);
  const Enclosure two_pi = table_of(1)->two_pi();
  mpfr_t angle, s, c, d;
  // The variadic mpfr calls read arguments until a null of type mpfr_ptr, hence the cast.
  mpfr_inits2(kBits, angle, s, c, d, static_cast<mpfr_ptr>(nullptr));
  for (int trial = 0; trial < 200; ++trial) {
    const double a = rng.next_unit() * 8 - 4;
    // The exponent runs from 0 to -39, so widths reach from a good part of a turn down to almost a
    // point.
    const double b = a + std::ldexp(rng.next_unit(), -static_cast<int>(rng.next() % 40));
    const auto ball = phase_rotation_enclosure(two_pi.lower, two_pi.upper, a, b);
    ASSERT_TRUE(ball);
    // Halving each end before adding keeps the rounded midpoint inside [a, b].
    for (double t : {a, b, 0.5 * a + 0.5 * b}) {
      mpfr_const_pi(angle, MPFR_RNDN);
      // Doubling t is exact in binary, so only pi and this product are rounded.
      mpfr_mul_d(angle, angle, 2 * t, MPFR_RNDN);
      mpfr_sin_cos(s, c, angle, MPFR_RNDN);
      // Subtracting the centre from both coordinates first makes the hypot below the distance from
      // the ball's centre.
      mpfr_sub_d(c, c, ball->c_re, MPFR_RNDN);
      mpfr_sub_d(s, s, ball->c_im, MPFR_RNDN);
      mpfr_hypot(d, c, s, MPFR_RNDN);
      EXPECT_LE(mpfr_cmp_d(d, ball->radius), 0) << "t " << t << " in [" << a << ", " << b << "]";
    }
  }
  mpfr_clears(angle, s, c, d, static_cast<mpfr_ptr>(nullptr));
}

// The series is f(t) = 2 cos(2 pi t). At zero its value is 2, its second derivative over 2! is -2
// (2 pi)^2 / 2 = -4 pi^2, and the odd derivatives vanish.
TEST(TaylorPreparation, UnitFirstHarmonicAtZero) {
  const auto table = table_of(1);
  const HarmonicSeries s = series_of({{1, 0}}, table);
  const TaylorSlot slot = prepare_taylor(s, 0, 0);
  ASSERT_EQ(slot.present, 1u);
  EXPECT_TRUE(contains(slot.terms[0], 2.0));
  EXPECT_TRUE(contains(slot.terms[2], -4 * M_PI * M_PI)) << slot.terms[2];
  for (std::size_t k = 1; k < kTaylorOrders; k += 2) EXPECT_TRUE(contains(slot.terms[k], 0.0)) << k;
  for (std::size_t k = 0; k < kTaylorOrders; ++k) {
    EXPECT_LT(slot.terms[k].lower, slot.terms[k].upper) << k;
    // This is the largest size term k can reach, 2 (2 pi)^k / k!. Measuring widths against it also
    // works for the odd terms, whose true value is zero.
    const double scale = 2 * std::pow(2 * M_PI, static_cast<double>(k)) / std::tgamma(k + 1.0);
    EXPECT_LT(slot.terms[k].upper - slot.terms[k].lower, 1e-12 * scale) << k;
  }
}

TEST(TaylorPreparation, NonFiniteEndsGiveAbsentSlots) {
  const auto table = table_of(2);
  const HarmonicSeries s = series_of({{1, 0}, {0, 0.5}}, table);
  const HarmonicSeries z = series_of({{0, 0}}, table);
  for (auto [a, b] : {std::pair{kInf, kInf}, std::pair{0.0, kNaN}, std::pair{-kInf, 0.0}}) {
    EXPECT_EQ(prepare_taylor(s, a, b).present, 0u);
    // Silent members are absent here too: the check for finite ends comes before the rule that
    // gives a zero series a present slot.
    for (const TaylorSlot& slot : prepare_taylor(s, z, s, z, a, b)) EXPECT_EQ(slot.present, 0u);
  }
}

TEST(TaylorPreparation, WideIntervalStaysFinite) {
  const auto table = table_of(3);
  const HarmonicSeries s = series_of({{1, 0}, {0, 0.5}, {0.25, 0.25}}, table);
  const TaylorSlot slot = prepare_taylor(s, 0, 1);
  ASSERT_EQ(slot.present, 1u);
  for (const Enclosure& e : slot.terms) {
    EXPECT_TRUE(finite(e));
    // Without a constant harmonic, the function and its derivatives change sign over a full turn,
    // so each enclosure has to reach below zero.
    EXPECT_LT(e.lower, -0.5);
  }
}

TEST(TaylorPreparation, ZeroSeriesAndGroups) {
  const auto table = table_of(4);
  const HarmonicSeries zero = series_of({{0, 0}, {0, 0}}, table);
  const HarmonicSeries long_one = series_of({{1, 0.5}, {0, 0}, {-0.25, 0}, {0.125, 1}}, table);
  const HarmonicSeries short_one = series_of({{0, 0}, {0.5, -0.5}}, table);
  // A silent series yields a present slot with zero terms, which differs from the absent slot
  // given for non-finite ends.
  const TaylorSlot zeros{1, {}};
  for (const TaylorSlot& slot : prepare_taylor(zero, zero, zero, 0.1, 0.2)) EXPECT_EQ(slot, zeros);

  // Group members get bit for bit the slots they get alone.
  const double a = 0.125, b = 0.1875;
  // The long series has four harmonics and the short one two. In a shared run the short one must
  // stop contributing after its second, whatever its position in the group.
  const TaylorSlot alone_long = prepare_taylor(long_one, a, b);
  const TaylorSlot alone_short = prepare_taylor(short_one, a, b);
  ASSERT_EQ(alone_long.present, 1u);
  ASSERT_EQ(alone_short.present, 1u);
  const auto pair = prepare_taylor(zero, long_one, a, b);
  EXPECT_EQ(pair[0], zeros);
  EXPECT_EQ(pair[1], alone_long);
  const auto triple = prepare_taylor(short_one, zero, long_one, a, b);
  EXPECT_EQ(triple[0], alone_short);
  EXPECT_EQ(triple[1], zeros);
  EXPECT_EQ(triple[2], alone_long);
  const auto quad = prepare_taylor(long_one, short_one, zero, long_one, a, b);
  EXPECT_EQ(quad[0], alone_long);
  EXPECT_EQ(quad[1], alone_short);
  EXPECT_EQ(quad[2], zeros);
  EXPECT_EQ(quad[3], alone_long);
}

// The preparation as plain steps, one series after another: the reference that every
// faster route must match bit for bit.
std::array<TaylorSlot, 4> reference_preparation(std::span<const HarmonicSeries* const> group,
                                                double a, double b) {
  // Every slot starts absent, so each early return leaves the members it did not finish marked as
  // such.
  std::array<TaylorSlot, 4> slots{};
  if (!std::isfinite(a) || !std::isfinite(b)) return slots;
  const HarmonicSeries* reference = nullptr;
  for (const HarmonicSeries* s : group) {
    // The first normal member supplies 2 pi for the whole group; the row table is chosen
    // separately, by length.
    if (s->state() == SeriesState::Normal && reference == nullptr) reference = s;
  }
  std::array<std::array<Enclosure, kTaylorOrders>, 4> sums{};
  const auto finish = [&] {
    for (std::size_t g = 0; g < group.size(); ++g)
      slots[g] = finish_taylor_slot(group[g]->state() == SeriesState::Zero, sums[g]);
    return slots;
  };
  // With no normal member there is no phase to compute, and the untouched zero sums go straight to
  // finishing.
  if (reference == nullptr) return finish();
  const Enclosure two_pi = reference->two_pi();
  const auto base = phase_rotation_enclosure(two_pi.lower, two_pi.upper, a, b);
  // Without a ball the normal members stay absent, but silent ones do not depend on the phase and
  // still get their slots.
  if (!base) {
    for (std::size_t g = 0; g < group.size(); ++g)
      if (group[g]->state() == SeriesState::Zero) slots[g] = finish_taylor_slot(true, sums[g]);
    return slots;
  }
  std::size_t n = 0;
  const HarmonicTable* table = nullptr;
  for (const HarmonicSeries* s : group) {
    // The longest normal member sets the loop length and supplies the rows; on a tie the later one
    // wins. Lengths 2 and 4 give n = 4 and the second member's table.
    if (s->state() == SeriesState::Normal && s->coefficients().size() >= n) {
      n = s->coefficients().size();
      table = &s->table();
    }
  }
  PhasorBall current = *base;
  for (std::size_t i = 0; i < n; ++i) {
    // Step i holds the ball for harmonic i + 1, reached by one multiplication at a time. The order
    // matters because every product rounds: squaring or regrouping could enclose the same power
    // with different bits.
    if (i > 0) current = PhasorBall::mul(current, *base);
    const HarmonicRow& row = table->entries()[i];
    // Computed once per harmonic and shared by all members, so a member's bits do not depend on
    // its neighbours.
    const ComplexBox box = PhasorBall::to_box(current);
    for (std::size_t g = 0; g < group.size(); ++g) {
      const auto c = group[g]->coefficients();
      // Exhausted series and exact-zero coefficients are passed over, so they cannot widen the
      // sums.
      if (i >= c.size() || c[i].is_exact_zero()) continue;
      const ComplexBox p = ComplexBox::scale_by_point(c[i].re, c[i].im, box);
      std::array<Enclosure, kTaylorOrders> v;
      // With w = 2 pi (i + 1) and p the coefficient times the rotation, the first two terms are 2
      // Re p and -2 w Im p, so row[0] stands for w.
      v[0] = Enclosure::sparse_scale(p.re, 2.0);
      v[1] = Enclosure::neg(Enclosure::sparse_mul(Enclosure::sparse_scale(p.im, 2.0), row[0]));
      // Two derivatives multiply by -w^2 and the factorial grows by (m + 1)(m + 2), so row[m + 1]
      // stands for w^2 over that product: w^2 / 2 for m = 0 and w^2 / 6 for m = 1. Even and odd
      // orders form two separate chains, started by v[0] and v[1].
      for (std::size_t m = 0; m + 2 < kTaylorOrders; ++m)
        v[m + 2] = Enclosure::neg(Enclosure::sparse_mul(v[m], row[m + 1]));
      for (std::size_t m = 0; m < kTaylorOrders; ++m)
        sums[g][m] = Enclosure::sparse_add(sums[g][m], v[m]);
    }
  }
  return finish();
}

// Compares stored bits because == would accept -0.0 for 0.0 and would reject two identical NaNs.
bool same_bits(const TaylorSlot& x, const TaylorSlot& y) {
  if (x.present != y.present) return false;
  for (std::size_t k = 0; k < kTaylorOrders; ++k) {
    if (std::bit_cast<std::uint64_t>(x.terms[k].lower) !=
            std::bit_cast<std::uint64_t>(y.terms[k].lower) ||
        std::bit_cast<std::uint64_t>(x.terms[k].upper) !=
            std::bit_cast<std::uint64_t>(y.terms[k].upper))
      return false;
  }
  return true;
}

// Both routes, the lanes and the plain steps, give the reference's bits: groups of one to
// four series of different lengths with exact-zero harmonics and silent members, from
// narrow to wide and far phase ranges, and coefficients large enough to overflow.
TEST(TaylorPreparation, EveryRouteGivesThePlainStepsBits) {
  const auto table = table_of(300);
  base::SplitMix64 rng(97);
  const auto random_series = [&](std::size_t count, double scale) {
    std::vector<HarmonicCoefficient> c(count);
    for (HarmonicCoefficient& h : c) {
      if (rng.next_unit() < 0.2) continue;  // an exact-zero harmonic
      // Sizes spread over nine decades below the scale, so large and tiny harmonics meet in one
      // sum.
      const double size = scale * std::pow(10.0, -9.0 * rng.next_unit());
      h = {size * (2 * rng.next_unit() - 1), size * (2 * rng.next_unit() - 1)};
      // Now and then one exact-zero part, whose products the zero rules pass over.
      const double part = rng.next_unit();
      if (part < 0.1) h.re = 0.0;
      if (part > 0.9) h.im = 0.0;
    }
    return series_of(c, table);
  };
  std::vector<HarmonicSeries> pool;
  for (std::size_t count : {1, 3, 24, 300}) pool.push_back(random_series(count, 1.0));
  pool.push_back(random_series(40, 1e140));  // terms overflow past the first orders
  pool.push_back(series_of({{0, 0}, {0, 0}, {0, 0}}, table));  // silent
  const double ranges[][2] = {{0.25, 0.25}, {0.3, 0.3 + 1e-6}, {-0.7, -0.69},
                              {0.0, 0.3},   {1000.3, 1000.31}, {0.1, 0.1 + 1.0 / 4096}};
  // Two absent slots match trivially, so present ones are counted. The 60 trials hold 15 * (1 + 2
  // + 3 + 4) = 150 members, and more than 80 must be real comparisons.
  int compared = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t size = 1 + trial % 4;
    std::array<const HarmonicSeries*, 4> group{};
    // Members are drawn with replacement, so one series may occupy several places in a group.
    for (std::size_t g = 0; g < size; ++g) group[g] = &pool[rng.next() % pool.size()];
    const auto& r = ranges[trial % std::size(ranges)];
    const std::span<const HarmonicSeries* const> members(group.data(), size);
    const auto expected = reference_preparation(members, r[0], r[1]);
    // The flag picks the route: true runs the lanes and false the plain steps.
    const auto lanes = prepare_taylor_with(true, members, r[0], r[1]);
    const auto plain = prepare_taylor_with(false, members, r[0], r[1]);
    for (std::size_t g = 0; g < size; ++g) {
      EXPECT_TRUE(same_bits(lanes[g], expected[g])) << "trial " << trial << " member " << g;
      EXPECT_TRUE(same_bits(plain[g], expected[g])) << "trial " << trial << " member " << g;
      compared += expected[g].present == 1 ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 80);
}

// f^(k)(t) / k! at sampled t in [a, b], at 256 bits, lies in term k.
TEST(TaylorPreparation, TermsHoldTheScaledDerivatives) {
  base::SplitMix64 rng(41);
  const auto table = table_of(16);
  mpfr_t pi, sum, term, angle, factor, cs, sn, fact;
  mpfr_inits2(kBits, pi, sum, term, angle, factor, cs, sn, fact, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<HarmonicCoefficient> c(1 + rng.next() % 16);
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (rng.next() % 4 == 0) continue;
      c[i] = {rng.next_unit() * 2 - 1, rng.next_unit() * 2 - 1};
    }
    // Set after the random fill so that at least one harmonic is nonzero and the series cannot
    // turn out silent.
    c[0] = {0.5, -0.25};
    const HarmonicSeries s = series_of(c, table);
    const double a = rng.next_unit() * 4 - 2;
    const double b = a + std::ldexp(rng.next_unit(), -static_cast<int>(4 + rng.next() % 30));
    const TaylorSlot slot = prepare_taylor(s, a, b);
    ASSERT_EQ(slot.present, 1u) << trial;
    for (double t : {a, b, a + (b - a) * rng.next_unit()}) {
      for (unsigned k = 0; k < kTaylorOrders; ++k) {
        mpfr_set_ui(sum, 0, MPFR_RNDN);
        for (std::size_t i = 0; i < c.size(); ++i) {
          // 2 Re(c (i w)^k e^(i w t)) = 2 w^k Re(c e^(i (w t + k pi / 2))).
          mpfr_mul_ui(angle, pi, 2 * (i + 1), MPFR_RNDN);
          // The power needs the bare frequency w, so it is taken before the next line turns angle
          // into w t.
          mpfr_pow_ui(factor, angle, k, MPFR_RNDN);
          mpfr_mul_d(angle, angle, t, MPFR_RNDN);
          mpfr_mul_d(term, pi, 0.5 * k, MPFR_RNDN);
          mpfr_add(angle, angle, term, MPFR_RNDN);
          mpfr_sin_cos(sn, cs, angle, MPFR_RNDN);
          mpfr_mul_d(cs, cs, c[i].re, MPFR_RNDN);
          mpfr_mul_d(sn, sn, c[i].im, MPFR_RNDN);
          // The real part of (re + i im)(cos + i sin) is re cos - im sin, hence the subtraction.
          mpfr_sub(term, cs, sn, MPFR_RNDN);
          mpfr_mul(term, term, factor, MPFR_RNDN);
          mpfr_mul_ui(term, term, 2, MPFR_RNDN);
          mpfr_add(sum, sum, term, MPFR_RNDN);
        }
        mpfr_fac_ui(fact, k, MPFR_RNDN);
        mpfr_div(sum, sum, fact, MPFR_RNDN);
        EXPECT_TRUE(mpfr_cmp_d(sum, slot.terms[k].lower) >= 0 &&
                    mpfr_cmp_d(sum, slot.terms[k].upper) <= 0)
            << "trial " << trial << " order " << k << " at " << t << ": " << slot.terms[k];
      }
    }
  }
  mpfr_clears(pi, sum, term, angle, factor, cs, sn, fact, static_cast<mpfr_ptr>(nullptr));
}

TEST(TaylorPreparation, AllocatesNothing) {
  const auto table = table_of(8);
  const HarmonicSeries s = series_of({{1, 0}, {0, 0}, {0.5, 0.5}}, table);
  const HarmonicSeries z = series_of({{0, 0}}, table);
  // Starts after the table and both series exist, since their storage is allowed to allocate; only
  // the two preparations are measured.
  testing_support::AllocationCounter counter;
  auto quad = prepare_taylor(s, z, s, s, 0.25, 0.5);
  auto single = prepare_taylor(s, 0.1, 0.1);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(quad[0], quad[2]);
  EXPECT_EQ(single.present, 1u);
}

// Tables, series and the pi cell behind them are shared by threads that build and prepare
// at once; every thread gets the slots of a lone preparation.
TEST(ThreadedTaylorPreparation, SharedSeriesGiveTheSameSlots) {
  std::vector<std::thread> threads;
  std::vector<TaylorSlot> got(8);
  std::vector<std::shared_ptr<const HarmonicTable>> tables(8);
  for (int t = 0; t < 8; ++t) {
    // The loop index is captured by value because it changes while threads run. Each thread writes
    // its own element, so no lock is needed.
    threads.emplace_back([&, t] { tables[t] = table_of(64); });
  }
  // Joining here makes every table complete and visible before a series is built on one.
  for (std::thread& t : threads) t.join();
  threads.clear();
  const std::vector<HarmonicCoefficient> c{{1, 0}, {0.25, -0.5}, {0, 0}, {0.125, 0.125}};
  const HarmonicSeries shared = series_of(c, tables[0]);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) got[t] = prepare_taylor(shared, 0.3, 0.3125);
      // Building on the thread's own table while the shared series is being read mixes
      // construction with preparation.
      auto own = HarmonicSeries::build(c, tables[t], c.size());
      EXPECT_TRUE(own);
    });
  }
  for (std::thread& t : threads) t.join();
  const TaylorSlot alone = prepare_taylor(shared, 0.3, 0.3125);
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(got[t], alone) << t;
    // The tables were built concurrently, yet all must carry the same bounds for 2 pi.
    EXPECT_EQ(tables[t]->two_pi(), tables[0]->two_pi());
  }
}

}  // namespace
}  // namespace dsp
