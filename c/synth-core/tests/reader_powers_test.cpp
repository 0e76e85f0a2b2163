/*
 * Checks the rows of powers of the displacement D(t), the phase without its constant term, cut off
 * after t^23, and the row convolution that combines such coefficients with a matrix row. GMP
 * rationals supply the exact values that the intervals must contain. The scalar and packed routes
 * must also agree with each other, and exact zeros must stay exact.
 */
#include "synth/phase_reconstruction/integration/reader_powers.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace synth {
namespace {

using dsp::Enclosure;

TEST(ReaderPowers, RowsContainTheExactTruncatedPowersAndRoutesAgree) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> d(-0.3, 0.3);
  std::array<Enclosure, 20> phase{};
  // Coefficients 3, 8, 13 and 18 are zero, so both routes also meet zeros inside the series.
  for (int k = 0; k < 20; ++k) phase[k] = Enclosure::point(k % 5 == 3 ? 0.0 : d(rng));
  std::array<PowersRow, 24> plain{}, packed{};
  displacement_powers(phase, false, plain);
  displacement_powers(phase, true, packed);
  EXPECT_EQ(plain, packed);

  // Exact powers of D, truncated to t^23.
  std::vector<mpq_class> dq(20), power(24);
  for (int k = 1; k < 20; ++k) dq[k] = mpq_class(phase[k].lower);
  power[0] = 1;
  for (int m = 0; m < 24; ++m) {
    for (int j = 0; j < 24; ++j) {
      EXPECT_LE(mpq_class(plain[m][j].lower), power[j]) << m << " " << j;
      EXPECT_GE(mpq_class(plain[m][j].upper), power[j]) << m << " " << j;
    }
    std::vector<mpq_class> next(24);
    for (int j = 0; j < 24; ++j) {
      // One more factor D, without its constant term. Dropping powers past t^23 loses nothing for
      // later rows, since multiplying never lowers a degree.
      for (int i = 1; i < 20 && i + j < 24; ++i) next[i + j] += power[j] * dq[i];
    }
    power = next;
  }
  // Row m starts at t^m: D has no constant term.
  for (int j = 0; j < 5; ++j) EXPECT_TRUE(plain[5][j].is_exact_zero());
  EXPECT_EQ(plain[0][0], (Enclosure{1.0, 1.0}));
}

TEST(ReaderPowers, TruncationDropsRatherThanWraps) {
  std::array<Enclosure, 20> phase{};
  phase[19] = {1.0, 1.0};  // D = t^19
  std::array<PowersRow, 3> rows{};
  displacement_powers(phase, true, rows);
  EXPECT_EQ(rows[1][19], (Enclosure{dsp::next_down(1.0), dsp::next_up(1.0)}));  // 1 x D, rounded
  for (const Enclosure& e : rows[2]) EXPECT_TRUE(e.is_exact_zero());            // t^38 is past t^23
  // Only the eight reader rows when asked for them.
  std::array<PowersRow, 8> reader{};
  phase[1] = {0.5, 0.5};
  displacement_powers(phase, false, reader);
  // Here D = 0.5 t + t^19, so t^7 has the coefficient 0.5^7 = 0.0078125. The next term of D^7 is
  // at t^25, which leaves t^8 exactly zero.
  EXPECT_LE(reader[7][7].lower, 0.0078125);
  EXPECT_GE(reader[7][7].upper, 0.0078125);
  EXPECT_TRUE(reader[7][8].is_exact_zero());
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(IntervalConvolutionRow, ContainsTheExactSumsAndKeepsZeros) {
  std::array<std::array<Enclosure, 8>, 8> m{};
  std::array<Enclosure, 31> q{};
  for (int k = 0; k < 8; ++k) m[3][k] = Enclosure::point(0.1 * (k + 1));
  // Entry n reads q[n] to q[n + 7], so 24 outputs need 23 + 7 + 1 = 31 values.
  for (int n = 0; n < 31; ++n) q[n] = Enclosure::point(n % 4 == 0 ? 0.0 : 1.0 / (n + 1));
  const Enclosure base = Enclosure::point(0.75);
  const PowersRow out = interval_convolution_row(m, 3, base, q);
  for (int n = 0; n < 24; ++n) {
    mpq_class exact(0.75);
    for (int k = 0; k < 8; ++k) exact += mpq_class(m[3][k].lower) * mpq_class(q[n + k].lower);
    EXPECT_LE(mpq_class(out[n].lower), exact) << n;
    EXPECT_GE(mpq_class(out[n].upper), exact) << n;
  }
  // An all-zero matrix row leaves the base unchanged, bit for bit.
  const PowersRow zero = interval_convolution_row(m, 0, base, q);
  for (const Enclosure& e : zero) EXPECT_EQ(e, base);
  EXPECT_DEATH(interval_convolution_row(m, 8, base, q), "");
}

}  // namespace
}  // namespace synth
