/*
 * Checks the prefilter that turns rows of eight moments into one output per interval, weighting
 * the current row and the seven before it. The weights are integers over 5040. One path computes
 * plain doubles and another computes enclosures, pairs of bounds that must contain the exact
 * result; prefilter_block runs both over 32 rows and returns new histories for the next block. The
 * tests compare the outputs with the integer table and with high-precision sums, and the packed
 * kernel with the baseline bit for bit.
 */
#include "synth/phase_reconstruction/prefilter/prefilter.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "base/cpu_features.h"

namespace synth {
namespace {

using dsp::Enclosure;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PrefilterNumerators, EqualTheSplineTable) {
  // Rows are the delay in intervals, columns the moment index. Each column sums to 5040, so a
  // constant passes with gain 1, and entry [d][i] equals entry [7 - d][7 - i].
  const PrefilterNumerators expected = {{
      {1, 0, 0, 0, 0, 0, 0, 0},
      {120, 64, 32, 16, 8, 4, 2, 1},
      {1191, 946, 716, 520, 368, 256, 176, 120},
      {2416, 2416, 2336, 2176, 1952, 1696, 1436, 1191},
      {1191, 1436, 1696, 1952, 2176, 2336, 2416, 2416},
      {120, 176, 256, 368, 520, 716, 946, 1191},
      {1, 2, 4, 8, 16, 32, 64, 120},
      {0, 0, 0, 0, 0, 0, 0, 1},
  }};
  PrefilterNumerators n{};
  EXPECT_EQ(prefilter_numerators(n), 5040);
  EXPECT_EQ(n, expected);
  const PrefilterKernel k = PrefilterKernel::build();
  // The kernel is stored row after row, so 8 * 3 + 2 is delay 3, moment 2.
  EXPECT_EQ(k.values[8 * 3 + 2], 2336.0 / 5040.0);
  EXPECT_TRUE(k.enclosures[7].is_exact_zero());
  // 120 / 5040 has no exact binary form, so its enclosure must be strictly wider than the nearest
  // double. The zero weight above needs no widening.
  EXPECT_LT(k.enclosures[8].lower, 120.0 / 5040.0);
  EXPECT_GT(k.enclosures[8].upper, 120.0 / 5040.0);
}

// Builds a row of known values: each enclosure has equal bounds. The moments must be finite,
// because make returns an empty optional for NaN and the result is dereferenced unchecked.
PrefilterRow row_of(const std::array<double, 8>& m) {
  PrefilterRow r;
  for (std::size_t i = 0; i < 8; ++i) r.moments[i] = {m[i], m[i]};
  r.midpoints = *PrefilterMoments::make(m);
  return r;
}

TEST(PrefilterHistory, ImpulseSpreadsItsColumnOverEightOutputs) {
  const PrefilterKernel k = PrefilterKernel::build();
  PrefilterNumerators n{};
  prefilter_numerators(n);
  for (std::size_t m = 0; m < 8; ++m) {
    PrefilterHistory h;
    // Starting in the middle of the eight slots makes the twelve steps run across the wrap of the
    // ring.
    h.index = 3;
    double sum = 0.0;
    for (std::size_t step = 0; step < 12; ++step) {
      std::array<double, 8> v{};
      if (step == 2) v[m] = 1.0;
      const auto [ok, y] = PrefilterHistory::filter(h, k, *PrefilterMoments::make(v));
      ASSERT_TRUE(ok);
      // Wraps to a huge number for steps 0 and 1, which is why the next line tests step >= 2 as
      // well.
      const std::size_t d = step - 2;
      const double expected = step >= 2 && d < 8 ? static_cast<double>(n[d][m]) / 5040.0 : 0.0;
      EXPECT_EQ(y, expected) << m << " " << step;
      sum += y;
    }
    EXPECT_NEAR(sum, 1.0, 1e-15) << m;
  }
}

TEST(PrefilterHistory, ConstantWaveformPassesUnchanged) {
  // A constant c has the moments c / 8 in every interval.
  const PrefilterKernel k = PrefilterKernel::build();
  PrefilterHistory h;
  std::array<double, 8> v{};
  v.fill(0.3 / 8.0);
  double y = 0.0;
  // Eight steps fill the history with the constant; until then the older slots still contribute
  // zeros.
  for (int i = 0; i < 10; ++i)
    y = PrefilterHistory::filter(h, k, *PrefilterMoments::make(v)).second;
  EXPECT_NEAR(y, 0.3, 1e-15);
  EXPECT_FALSE(PrefilterMoments::make({0, 0, kNaN, 0, 0, 0, 0, 0}).has_value());
}

// The exact filter output with 2048-bit MPFR: sum over d and i of N / 5040 x x[n - d][i].
bool exact_inside(const PrefilterNumerators& n, const std::array<std::array<double, 8>, 39>& x,
                  std::size_t out, const Enclosure& e) {
  mpfr_t acc, t;
  // The variadic MPFR calls need a null pointer of the right type to end their argument list.
  mpfr_inits2(2048, acc, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_zero(acc, 1);
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t i = 0; i < 8; ++i) {
      // x begins seven intervals before the block, so output 0 at delay 7 reads x[0] and output 31
      // at delay 0 reads x[38].
      mpfr_set_d(t, x[7 + out - d][i], MPFR_RNDN);
      mpfr_mul_si(t, t, n[d][i], MPFR_RNDN);
      mpfr_div_ui(t, t, 5040, MPFR_RNDN);
      mpfr_add(acc, acc, t, MPFR_RNDN);
    }
  }
  const bool inside = mpfr_cmp_d(acc, e.lower) >= 0 && mpfr_cmp_d(acc, e.upper) <= 0;
  mpfr_clears(acc, t, static_cast<mpfr_ptr>(nullptr));
  return inside;
}

TEST(PrefilterBlock, CertifiedOutputsHoldTheExactValueAndPackedMatchesBaseline) {
  PrefilterNumerators n{};
  prefilter_numerators(n);
  PrefilterKernel baseline = PrefilterKernel::build_for(0);
  PrefilterKernel packed = PrefilterKernel::build_for(base::cpu_features());
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  PrefilterHistory plain;
  CertifiedPrefilterHistory a;
  CertifiedPrefilterHistory b;
  // The histories must share one index, since prefilter_block rejects a pair that disagrees.
  plain.index = a.index = b.index = 5;
  // x[j] for j = -7 .. 31 of the current block, from the certified history's slots.
  for (int block = 0; block < 4; ++block) {
    std::array<PrefilterRow, 32> rows{};
    std::array<std::array<double, 8>, 39> x{};
    for (std::size_t j = 0; j < 7; ++j) {
      // The slot at index holds the oldest row, which no output of this block uses. With index 5,
      // slots 6, 7, 0 to 4 give the seven preceding rows, oldest first. Reading only lower is
      // enough because these rows have equal bounds.
      for (std::size_t i = 0; i < 8; ++i) x[j][i] = a.slots[(a.index + 1 + j) % 8][i].lower;
    }
    for (std::size_t r = 0; r < 32; ++r) {
      std::array<double, 8> m{};
      // Block 1 zeroes every third row, to mix exact zeros with ordinary values.
      for (double& v : m) v = block == 1 && r % 3 == 0 ? 0.0 : u(rng);
      rows[r] = row_of(m);
      x[7 + r] = m;
    }
    const auto ra = prefilter_block(baseline, plain, rows, a);
    const auto rb = prefilter_block(packed, plain, rows, b);
    ASSERT_TRUE(ra.has_value() && rb.has_value()) << block;
    for (std::size_t r = 0; r < 32; ++r) {
      EXPECT_TRUE(exact_inside(n, x, r, ra->certified[r])) << block << " " << r;
      // Comparing bits also tells -0.0 from 0.0, which a floating-point comparison would not.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(ra->certified[r].lower),
                std::bit_cast<std::uint64_t>(rb->certified[r].lower));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(ra->certified[r].upper),
                std::bit_cast<std::uint64_t>(rb->certified[r].upper));
      EXPECT_NEAR(ra->values[r], 0.5 * ra->certified[r].lower + 0.5 * ra->certified[r].upper,
                  1e-14);
    }
    plain = ra->history;
    a = ra->certified_history;
    b = rb->certified_history;
    // Thirty-two rows are four turns of the eight slots, so the index comes back to its start.
    EXPECT_EQ(plain.index, 5u);
  }
}

TEST(PrefilterBlock, NewHistoryTakesTheLastEightRows) {
  const PrefilterKernel k = PrefilterKernel::build();
  CertifiedPrefilterHistory h;
  h.index = 5;
  std::array<PrefilterRow, 32> rows{};
  for (std::size_t r = 0; r < 32; ++r)
    rows[r] = row_of({static_cast<double>(r), 0, 0, 0, 0, 0, 0, 0});
  const auto out = CertifiedPrefilterHistory::filter_block(h, k, rows);
  ASSERT_TRUE(out.has_value());
  // Row r lands in slot (5 + r) % 8: row 24, the oldest kept, in slot 5, and row 31 in slot 4.
  EXPECT_EQ(out->history.slots[5][0].lower, 24.0);
  EXPECT_EQ(out->history.slots[4][0].lower, 31.0);
  EXPECT_EQ(out->history.index, 5u);
  // A kernel of exact zeros gives exact zeros and still shifts the rows in.
  PrefilterKernel zero = k;
  zero.enclosures.fill({0.0, 0.0});
  const auto z = CertifiedPrefilterHistory::filter_block(h, zero, rows);
  ASSERT_TRUE(z.has_value());
  for (const Enclosure& e : z->outputs) EXPECT_TRUE(e.lower == 0.0 && e.upper == 0.0);
  EXPECT_EQ(z->history.slots[4][0].lower, 31.0);
}

TEST(PrefilterBlock, FailuresNameTheirInterval) {
  const PrefilterKernel k = PrefilterKernel::build();
  struct Case {
    const char* name;
    std::size_t row;
    bool overflow_midpoints;  // else a non-finite enclosure with finite midpoints
    PrefilterFailure failure;
  };
  const Case cases[] = {
      // Near-largest moments at row 9 overflow once their weights sum past 1: three
      // intervals later, where the spline's weights of that row add up to 15619 / 5040.
      {"binary64 overflow three rows after", 9, true, {0, 12}},
      {"certified row 17", 17, false, {1, 17}},
  };
  for (const Case& c : cases) {
    std::array<PrefilterRow, 32> rows{};
    for (auto& r : rows) r = row_of({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
    if (c.overflow_midpoints) {
      // Two intervals after this row its weights sum to 4293 / 5040, which still fits in a double.
      // One interval later the sum is about 3.1 and the result overflows.
      rows[c.row] =
          row_of({1.7e308, 1.7e308, 1.7e308, 1.7e308, 1.7e308, 1.7e308, 1.7e308, 1.7e308});
    } else {
      // Moment 3 has weight 0 at delay 0, yet the failure is reported at interval 17 itself: an
      // infinite bound fails even against an exact zero weight.
      rows[c.row].moments[3].upper = kInf;
    }
    const PrefilterHistory plain;
    const CertifiedPrefilterHistory certified;
    const auto out = prefilter_block(k, plain, rows, certified);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error(), c.failure) << c.name;
  }
  PrefilterHistory plain;
  CertifiedPrefilterHistory certified;
  // Only the certified index is changed, so the two histories disagree. The rows are all zero and
  // cannot fail, and the error names interval 0.
  certified.index = 2;
  std::array<PrefilterRow, 32> rows{};
  const auto out = prefilter_block(k, plain, rows, certified);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), (PrefilterFailure{1, 0}));
}

TEST(PrefilterVectors, BoundsAndWeights) {
  const std::array<Enclosure, 8> e = {Enclosure{0.0, 0.0}, {-2.0, 1.0},     {1.0, 1.0},
                                      {0.1, 0.3},          {-1.0, -0.5},    {0.0, 0.0},
                                      {2.0, 4.0},          {-HUGE_VAL, 0.0}};
  const auto plain = scaled_upper_bounds_plain(e, -1.0);
  // Bounds are pushed outwards by one step, so even a zero product becomes the smallest positive
  // double. Entry 1 is [-2, 1] times -1, whose upper end 2 moves to the next double.
  EXPECT_EQ(plain[0], 0x1p-1074);
  EXPECT_EQ(plain[1], std::nextafter(2.0, 3.0));
  EXPECT_EQ(plain[7], kInf);
  const auto scaled = scaled_upper_bounds(e, 2.0);
  // An exact zero stays 0 here, unlike in the plain form above.
  EXPECT_EQ(scaled[0], 0.0);
  EXPECT_GE(scaled[6], 8.0);
  const auto r = radius_bounds(e);
  // A single point still gets a tiny positive radius, while [-2, 1] needs at least half its width,
  // 1.5.
  EXPECT_GT(r[2], 0.0);
  EXPECT_LT(r[2], 1e-300);
  EXPECT_GE(r[1], 1.5);
  EXPECT_EQ(r[7], kInf);
  const auto mid = midpoints(e);
  EXPECT_EQ(mid[1], -0.5);
  // Weights are halved and then limited to 0 through 1/8. Entry 3 becomes [0.05, 0.15], so only
  // its upper end is cut.
  const auto w = scaled_weights(e, {0.5, 0.5});
  EXPECT_TRUE(w[0].is_exact_zero());
  EXPECT_EQ(w[6], (Enclosure{0.125, 0.125}));  // clamped from [1, 2]
  EXPECT_EQ(w[4], (Enclosure{0.0, 0.0}));      // clamped from below
  EXPECT_LE(w[3].lower, 0.05);
  EXPECT_EQ(w[3].upper, 0.125);
}

}  // namespace
}  // namespace synth
