/*
 * Checks that the enclosures built from a record of 20 samples by 5 channels really bracket the
 * degree-19 polynomial through those samples. The reference is computed in GMP rationals, so it
 * has no rounding error of its own. Each record goes through prepare_trajectory first, and
 * trajectory_taylor_rows is called only on a result that holds a value. The remaining tests cover
 * constant channels, a linear phase, nonfinite or overflowing samples, and the preconditions of
 * the basis table.
 */
#include "synth/phase_reconstruction/trajectory.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace synth {
namespace {

using dsp::Enclosure;

// A finite double converts to a rational exactly, so neither comparison rounds. Infinite or NaN
// endpoints have no rational form and must not reach this helper.
bool contains(const Enclosure& e, const mpq_class& q) {
  return mpq_class(e.lower) <= q && q <= mpq_class(e.upper);
}

// The exact interpolant of one channel at position t (nodes -9..10).
mpq_class interpolant(const TrajectorySamples& s, std::size_t channel, const mpq_class& t) {
  mpq_class total = 0;
  for (int j = 0; j < 20; ++j) {
    mpq_class basis = 1;
    for (int k = 0; k < 20; ++k) {
      // Skipping k == j avoids a zero denominator. At an integer node one basis product is 1 and
      // the others are 0: at t = 0 only j = 9 survives, so the total is s[9][channel].
      if (k != j) basis *= (t - (k - 9)) / mpq_class(j - k);
    }
    total += basis * mpq_class(s[j][channel]);
  }
  return total;
}

Enclosure evaluate(const TrajectoryRows& rows, std::size_t column, double u) {
  // Horner's rule from the highest power down, in interval arithmetic, so the result encloses the
  // polynomial for any coefficients inside the rows. The variable u is measured from the midpoint,
  // u = t - 1/2.
  Enclosure acc = rows.rows[19][column];
  for (int m = 18; m >= 0; --m) {
    acc = Enclosure::add(Enclosure::mul(acc, {u, u}), rows.rows[m][column]);
  }
  return acc;
}

PhaseTrajectory smooth_record(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  PhaseTrajectory r;
  for (int j = 0; j < 20; ++j) {
    const double t = j - 9;
    r.samples[j] = {0.1 * t + 0.01 * d(rng), 0.2 + 0.001 * d(rng), 440.0 + t + d(rng),
                    0.5 + 0.01 * t * t * 0.01, 1.0 + 0.001 * d(rng)};
  }
  return r;
}

TEST(Trajectory, RangesAndRowsContainTheExactInterpolants) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const PhaseTrajectory record = smooth_record(seed);
    const auto prepared = prepare_trajectory(record);
    ASSERT_TRUE(prepared.has_value());
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(prepared->constant[k]);
    const TrajectoryRows rows = trajectory_taylor_rows(*prepared);
    ASSERT_TRUE(rows.ok);
    // Column 0 is left out of the loop below because it combines channel 0 with channel 1 divided
    // by two pi, so no single channel's interpolant matches it.
    const std::size_t channel_of_column[4] = {0, 4, 2, 3};
    for (int q = 0; q <= 8; ++q) {
      const mpq_class t(q, 8);
      for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_TRUE(contains(prepared->ranges[k], interpolant(record.samples, k, t)))
            << k << " " << q;
      }
      // Eighths are exact in binary, so u and the rational t name the same point; q = 3 gives t =
      // 0.375 and u = -0.125.
      const double u = q / 8.0 - 0.5;
      for (std::size_t c = 1; c < 4; ++c) {
        EXPECT_TRUE(
            contains(evaluate(rows, c, u), interpolant(record.samples, channel_of_column[c], t)))
            << c << " " << q;
      }
    }
    EXPECT_GT(prepared->phase_error, 0.0);
    EXPECT_LT(prepared->error_2, 1e-9);
  }
}

TEST(Trajectory, ConstantChannelsWithALinearPhase) {
  PhaseTrajectory r;
  r.linear_phase = true;
  r.slope = 0.0125;
  for (auto& row : r.samples) row = {3.0, 0.7, 440.0, 0.25, 0.5};
  r.samples[4][0] = 99.0;  // channel 0 is the line, its samples do not matter
  const auto prepared = prepare_trajectory(r);
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(prepared->error_2, 0.0);
  EXPECT_EQ(prepared->error_3, 0.0);
  EXPECT_EQ(prepared->error_4, 0.0);
  EXPECT_GT(prepared->phase_error, 0.0);
  EXPECT_LT(prepared->phase_error, 1e-14);
  const TrajectoryRows rows = trajectory_taylor_rows(*prepared);
  ASSERT_TRUE(rows.ok);
  // The constant term is taken at t = 1/2: 3.0 plus half the slope, 0.00625, plus 0.7 / two pi,
  // about 0.111408, or roughly 3.117658.
  const mpq_class row0 =
      mpq_class(3.0) + mpq_class(0.0125) / 2 + mpq_class(0.7) / mpq_class(6.283185307179586);
  EXPECT_TRUE(contains(rows.rows[0][0], row0));
  EXPECT_LT(rows.rows[0][0].upper - rows.rows[0][0].lower, 1e-14);
  EXPECT_EQ(rows.rows[0][1], (Enclosure{0.5, 0.5}));
  EXPECT_EQ(rows.rows[0][2], (Enclosure{440.0, 440.0}));
  EXPECT_EQ(rows.rows[0][3], (Enclosure{0.25, 0.25}));
  EXPECT_EQ(rows.rows[1][0], (Enclosure{0.0125, 0.0125}));
  for (int c = 1; c < 4; ++c) EXPECT_EQ(rows.rows[1][c], (Enclosure{0.0, 0.0}));
  for (int m = 2; m < 20; ++m) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rows.rows[m][c], (Enclosure{0.0, 0.0})) << m;
  }

  // Without the line, a constant channel 0 is its value exactly.
  r.linear_phase = false;
  // The 99.0 planted above has to go, since without the line these samples count again and the
  // channel would not be constant.
  r.samples[4][0] = 3.0;
  const auto plain = prepare_trajectory(r);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->ranges[0], (Enclosure{3.0, 3.0}));
}

TEST(Trajectory, NonfiniteInputsFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int channel = 0; channel < 5; ++channel) {
    PhaseTrajectory r = smooth_record(7);
    r.samples[13][channel] = nan;
    EXPECT_FALSE(prepare_trajectory(r).has_value()) << channel;
  }
  PhaseTrajectory line = smooth_record(7);
  line.linear_phase = true;
  line.slope = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(prepare_trajectory(line).has_value());

  // A difference that overflows clears the rows.
  PhaseTrajectory huge = smooth_record(8);
  // Each sample is finite, but their difference of 3.4e308 exceeds the largest double, about
  // 1.8e308.
  huge.samples[0][2] = 1.7e308;
  huge.samples[9][2] = -1.7e308;
  const auto prepared = prepare_trajectory(huge);
  // Refusing the record during preparation is accepted too; only rows marked ok would fail the
  // test.
  if (prepared) { EXPECT_FALSE(trajectory_taylor_rows(*prepared).ok); }
}

TEST(Trajectory, ConstantColumnsAndTheBasisCheck) {
  TrajectorySamples t{};
  EXPECT_TRUE(CardinalTable::column_is_constant(t, 0));
  t[19][1] = 1.0;
  EXPECT_FALSE(CardinalTable::column_is_constant(t, 1));
  t[0][2] = std::nan("");
  EXPECT_FALSE(CardinalTable::column_is_constant(t, 2));
  EXPECT_DEATH(CardinalTable::column_is_constant(t, 5), "");

  std::array<Enclosure, 20> row{};
  // The lower endpoint lies above the upper one, which the constructor must reject by aborting.
  row[7] = {1.0, 0.5};
  EXPECT_DEATH(FixedMidpointBasis{row}, "fixed midpoint basis has finite ordered endpoints");
  // Each basis row sums to the node's value at the midpoint: L_i(1/2) contains the rational.
  const auto& table = midpoint_basis_table();
  for (int i = 0; i < 20; ++i) {
    mpq_class exact = 1;
    for (int k = 0; k < 20; ++k) {
      if (k != i) exact *= (mpq_class(1, 2) - (k - 9)) / mpq_class(i - k);
    }
    EXPECT_TRUE(contains(table[i][0], exact)) << i;
  }
}

}  // namespace
}  // namespace synth
