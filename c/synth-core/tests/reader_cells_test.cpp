/*
 * Checks the small helpers around a reader: finding the one grid cell that a phase range stays
 * strictly inside, widening channels by a control radius, comparing channels with tolerances, and
 * bounding what a truncated series leaves out. Each helper is called on its own with numbers
 * worked out by hand, and no state passes between the tests. Refusals show as an empty optional,
 * false or ok = false, while a zero divisor stops the process.
 */
#include "synth/phase_reconstruction/integration/reader_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

using dsp::Enclosure;

TEST(ReaderCells, StrictCellAndRemainder) {
  const struct {
    std::uint64_t size;
    double lo, hi;
    std::optional<std::int64_t> cell;
  } cases[] = {
      {256, 10.25 / 256, 10.75 / 256, 10},
      {256, 10.25 / 256, 11.0 / 256, std::nullopt},  // ends on a cell boundary
      {256, 10.0 / 256, 10.5 / 256, std::nullopt},   // starts on a grid point
      {256, 10.5 / 256, 11.5 / 256, std::nullopt},   // two cells
      {48, 0.1, 0.11, std::nullopt},                 // not a power of two
      {256, -0.5 / 256, -0.25 / 256, -1},            // a negative phase
      {256, std::nan(""), 0.1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(strict_reader_cell(c.size, c.lo, c.hi), c.cell) << c.lo;
  EXPECT_EQ(euclid_remainder(-1, 256), 255);
  EXPECT_EQ(euclid_remainder(513, 256), 1);
  // The remainder lies in [0, |divisor|) whatever the signs: -513 = 3 x -256 + 255.
  EXPECT_EQ(euclid_remainder(-513, -256), 255);
  EXPECT_DEATH(euclid_remainder(3, 0), "");
}

TEST(ReaderCells, ControlRadiusWideningAndTolerance) {
  EXPECT_EQ(reader_control_radius(0.0, 0.0, 0.0, 2.0), 0.0);
  EXPECT_FALSE(reader_control_radius(-1e-300, 0.0, 0.0, 2.0).has_value());
  EXPECT_TRUE(reader_control_radius(-0.0, 0.0, 0.0, 2.0).has_value());
  EXPECT_FALSE(reader_control_radius(0.0, std::nan(""), 0.0, 2.0).has_value());
  // The control of larger magnitude counts, with its sign dropped: 1e-9 + 3 x 0.5.
  EXPECT_GE(*reader_control_radius(1e-9, -3.0, 2.0, 0.5), 1e-9 + 1.5);

  Channels channels{};
  channels.fill(Enclosure{0.0, 0.0});
  channels[1] = {-0.0, -0.0};
  Channels weights{};
  weights.fill(Enclosure{0.125, 0.125});
  ASSERT_TRUE(widen_by_control_radius(channels, weights, 0.0));
  for (const auto& c : channels) EXPECT_EQ(c, Enclosure::add({0.0, 0.0}, {-0.0, 0.0}));
  Channels wide{};
  // Radius 8 times weight 0.125 moves the upper end out by at least 1.
  ASSERT_TRUE(widen_by_control_radius(wide, weights, 8.0));
  EXPECT_GE(wide[3].upper, 1.0);
  EXPECT_FALSE(widen_by_control_radius(wide, weights, std::numeric_limits<double>::infinity()));

  Channels c{};
  c.fill(Enclosure{1.0, 1.5});
  const double mid = 1.25;
  // This is the smallest tolerance the channel meets, about 0.25 for [1, 1.5] around 1.25. The
  // limit is inclusive, so the next smaller double must fail.
  const double radius = Enclosure::sub({1.5, 1.5}, {mid, mid}).upper;
  std::array<double, 8> tol{};
  tol.fill(radius);
  EXPECT_TRUE(channels_within_tolerance(c, tol));
  tol[6] = std::nextafter(radius, 0.0);
  EXPECT_FALSE(channels_within_tolerance(c, tol));
  tol.fill(radius);
  c[2].upper = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(channels_within_tolerance(c, tol));
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(ReaderTruncation, TailBoundAndAnswers) {
  std::array<Enclosure, 25> s{}, v{};
  // An interval counts by its largest magnitude, here 2. Only the index pairs that sum to 24 enter
  // the bound, so s[0] v[0] and s[24] v[24] add nothing.
  s[0] = {-2.0, 1.0};
  s[24] = {0.5, 0.5};
  v[24] = {3.0, 3.0};
  v[0] = {1.0, 1.0};
  const TruncationBound zero = truncation_tail_bound(s, v, 0.0);
  EXPECT_TRUE(zero.ok);
  EXPECT_EQ(zero.bound, 0.0);
  // (2 x 3 + 0.5 x 1) x 0.5^24.
  const TruncationBound half = truncation_tail_bound(s, v, 0.5);
  ASSERT_TRUE(half.ok);
  EXPECT_GE(half.bound, 6.5 * std::ldexp(1.0, -24));
  EXPECT_LE(half.bound, 6.5 * std::ldexp(1.0, -24) * (1 + 1e-12));
  EXPECT_FALSE(truncation_answer(std::numeric_limits<double>::infinity()).ok);
  EXPECT_TRUE(truncation_answer(-0.0).ok);
  EXPECT_FALSE(truncation_answer(std::nan("")).ok);
  EXPECT_FALSE(truncation_tail_bound(s, v, std::nan("")).ok);
}

}  // namespace
}  // namespace synth
