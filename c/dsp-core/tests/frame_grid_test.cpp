/*
 * Checks the storage arithmetic and the lookups behind a grid of periodic frames, where a frame is
 * a run of polynomial cells. The layout and span tests compare results with sizes worked out by
 * hand, and check that counts too large for 64 bits come back as errors. The grid tests build
 * frames from a sampled sine and compare hulls and ranges with those of the same table used
 * directly. The death tests pin which misuse ends the process instead of returning a value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/frames/grid.h"

namespace dsp {
namespace {

constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;

std::vector<CellPolynomial> sine_cells(std::size_t n, double amplitude) {
  // The table lives only inside this function, so its cells are copied into the returned vector.
  std::vector<double> samples(n);
  for (std::size_t j = 0; j < n; ++j) samples[j] = amplitude * std::sin(2 * M_PI * j / n);
  const auto table = PeriodicTable::from_samples(n, samples);
  return {table.cells().begin(), table.cells().end()};
}

TEST(FrameGrid, CellLayoutShapes) {
  using E = StorageLayoutError;
  // The last field is 64 bytes per cell: 8 cells take 512 bytes and 65536 take 4194304. The second
  // field is 16 bytes per frame.
  EXPECT_EQ(cell_layout(1, 8), (FramesGridShape{1, 16, 8, 512}));
  EXPECT_EQ(cell_layout(1, 65536), (FramesGridShape{1, 16, 65536, 4194304}));
  // The largest accepted count: (2^59 - 1) * 16 = 2^63 - 16, which is the hex value expected here.
  // One more frame would reach 2^63 and is refused below.
  EXPECT_EQ(cell_layout((std::uint64_t{1} << 59) - 1, 8).value().frame_bytes,
            0x7FFFFFFFFFFFFFF0ull);
  // The size 24 appears twice with different errors. With one frame it is an invalid shape, but
  // with a count of ~0 the overflow is what gets reported, so the order of the checks is part of
  // the contract.
  const struct {
    std::uint64_t count, size;
    E error;
  } refused[] = {
      {1, 4, E::InvalidShape},          {1, 131072, E::InvalidShape},
      {1, 24, E::InvalidShape},         {0, 8, E::InvalidShape},
      {1, 0, E::InvalidShape},          {std::uint64_t{1} << 59, 8, E::CapacityOverflow},
      {~0ull, 24, E::CapacityOverflow},
  };
  for (const auto& c : refused) {
    const auto got = cell_layout(c.count, c.size);
    ASSERT_FALSE(got.has_value()) << c.count << " x " << c.size;
    EXPECT_EQ(got.error(), c.error) << c.count << " x " << c.size;
  }
}

TEST(FrameGrid, CheckedSpans) {
  // The first field is a * b + c, here 3 * 4 + 1 = 13. The second counts the non-empty pieces,
  // three of length 4 and the tail. With b = 0 just the tail remains, so the next case gives {5,
  // 1}.
  EXPECT_EQ(checked_span(3, 4, 1), (SpanCount{13, 4}));
  EXPECT_EQ(checked_span(3, 0, 5), (SpanCount{5, 1}));
  EXPECT_EQ(checked_span(0, 0, 0), (SpanCount{0, 0}));
  EXPECT_EQ(checked_span(~0ull, 1, 0), (SpanCount{~0ull, ~0ull}));
  // The first triple overflows in the product, 2^32 * 2^32 = 2^64. The other two have a product
  // that still fits and overflow when the tail of 1 is added.
  for (const auto& [a, b, c] :
       {std::array<std::uint64_t, 3>{kTwo32, kTwo32, 0}, std::array<std::uint64_t, 3>{~0ull, 1, 1},
        std::array<std::uint64_t, 3>{1, ~0ull, 1}}) {
    EXPECT_EQ(checked_span(a, b, c).error(), StorageLayoutError::CapacityOverflow) << a << " " << b;
  }
}

TEST(FrameGrid, HullsAndRanges) {
  CellPolynomial constant;
  constant.c[0] = 0.3;
  std::vector<CellPolynomial> sine = sine_cells(64, 0.8);
  const FrameGrid grid({{constant}, sine});

  const auto [lower, upper] = grid.frame_hull(0);
  const Enclosure expected = cell_polynomial_enclosure(constant, {0.0, 1.0});
  EXPECT_EQ(lower, expected.lower);
  EXPECT_EQ(upper, expected.upper);
  EXPECT_LE(lower, 0.3);
  EXPECT_GE(upper, 0.3);

  // The sine's hull holds its peaks and stays close to them.
  const auto [sl, su] = grid.frame_hull(1);
  // Sample 16 of 64 sits exactly at a quarter period, so the peak of 0.8 is a cell end that the
  // hull must reach.
  EXPECT_LE(sl, -0.8);
  EXPECT_GE(su, 0.8);
  EXPECT_GT(sl, -0.81);
  EXPECT_LT(su, 0.81);

  // A range inside one period, and across one wrap, is the table's hull.
  const auto table = PeriodicTable::from_samples(64, [&] {
    std::vector<double> s(64);
    for (std::size_t j = 0; j < 64; ++j) s[j] = 0.8 * std::sin(2 * M_PI * j / 64);
    return s;
  }());
  // The second pair crosses the integer 3, so it needs cells from the end and from the start of
  // the period.
  for (const auto& [t0, t1] : {std::pair{0.25, 0.27}, std::pair{2.99, 3.01}}) {
    const auto range = grid.range_or(1, t0, t1, {-9.0, 9.0});
    const auto hull = table.hull(t0, t1);
    ASSERT_TRUE(hull.has_value());
    EXPECT_EQ(range.first, hull->lower) << t0;
    EXPECT_EQ(range.second, hull->upper) << t0;
  }
  // Two wraps, too many cells or a NaN end: the fallback, bit for bit.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A negative zero and a NaN make the byte comparison below necessary: == would accept +0.0 for
  // -0.0 and would reject a NaN that was returned unchanged.
  const std::pair<double, double> fallback{-0.0, nan};
  // The middle pair lies inside one period but covers 0.4 * 64 = 25.6 cell widths, which makes it
  // the case of too many cells.
  for (const auto& [t0, t1] : {std::pair{0.5, 2.5}, std::pair{0.1, 0.5}, std::pair{nan, 0.5}}) {
    const auto got = grid.range_or(1, t0, t1, fallback);
    EXPECT_EQ(std::memcmp(&got, &fallback, sizeof got), 0) << t0 << " " << t1;
  }
}

TEST(FrameGrid, ClearSlotsKeepsThePayloads) {
  SlotRecord record;
  record.lead = 7;
  // Tags start at 1, so a tag that was left untouched cannot pass for a cleared one.
  for (std::size_t k = 0; k < 31; ++k) record.slots[k] = {k + 1, 100 + k, 200 + k};
  clear_slots(record);
  EXPECT_EQ(record.lead, 0u);
  for (std::size_t k = 0; k < 31; ++k) {
    EXPECT_EQ(record.slots[k].tag, 0u);
    EXPECT_EQ(record.slots[k].first, 100 + k);
    EXPECT_EQ(record.slots[k].second, 200 + k);
  }
}

TEST(FrameGridDeathTest, BadIndicesAndEmptyFramesStop) {
  // The threadsafe style runs the test binary anew for each death check rather than continuing in
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An empty frame may be stored in the grid; it is asking for its hull that stops the process.
  // With two frames, index 2 is the first one past the end.
  const FrameGrid grid({{}, sine_cells(8, 1.0)});
  EXPECT_DEATH(grid.frame_hull(0), "at least one cell");
  EXPECT_DEATH(grid.frame_hull(2), "past the end");
  EXPECT_DEATH(grid.range_or(5, 0.1, 0.2, {0, 0}), "past the end");
}

}  // namespace
}  // namespace dsp
