/*
 * Tests the records that carry oscillator data: how inputs are split between head and tail arrays,
 * how columns are gathered from a table, how costs scale and how a bad index aborts. The fixture
 * values encode their own position, so a misplaced element shows in the number that comes out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "synth/phase_reconstruction/records.h"

namespace synth {
namespace {

using dsp::Enclosure;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Inputs {
  std::array<SourcePair, 42> source{};
  std::array<double, 32> coefficients{};
  std::array<Enclosure, 32> enclosures{};
  Inputs() {
    for (std::size_t i = 0; i < 42; ++i)
      source[i] = {static_cast<double>(i), -static_cast<double>(i)};
    for (std::size_t i = 0; i < 32; ++i) {
      coefficients[i] = 100.0 + static_cast<double>(i);
      enclosures[i] = {static_cast<double>(i), static_cast<double>(i) + 0.5};
    }
  }
};

TEST(SourceMomentRecord, NamesTheFirstNonFiniteInput) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, which lets them convert to this plain function pointer.
    void (*plant)(Inputs&);
    // The first number tells the array, 0 for coefficients and 1 for enclosures, and the second
    // the index. Coefficients are searched first, so a bad coefficient 9 wins over a bad enclosure
    // 0. Within the enclosures the lowest index wins: 3 is reported, not 17.
    SourceMomentError error;
  };
  const Case cases[] = {
      {"coefficient 31 infinite", [](Inputs& in) { in.coefficients[31] = kInf; }, {0, 31}},
      {"coefficient before enclosure",
       [](Inputs& in) {
         in.coefficients[9] = kNaN;
         in.enclosures[0].lower = kNaN;
       },
       {0, 9}},
      {"E17 upper inf and E3 lower NaN",
       [](Inputs& in) {
         in.enclosures[17].upper = kInf;
         in.enclosures[3].lower = kNaN;
       },
       {1, 3}},
  };
  for (const Case& c : cases) {
    Inputs in;
    c.plant(in);
    const auto r = SourceMomentRecord::assemble(in.source, in.coefficients, in.enclosures);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST(SourceMomentRecord, PacksInReadingOrderAndPassesTheSourceThrough) {
  Inputs in;
  // Source pairs are not screened: NaN and infinity are accepted here and must reach the record
  // unchanged.
  in.source[30] = {kNaN, kInf};
  const auto r = SourceMomentRecord::assemble(in.source, in.coefficients, in.enclosures);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->pairs_head[27][0], 27.0);
  EXPECT_EQ(r->enclosures_head[3].lower, 3.0);
  // The head holds the first 28 pairs, so source pair 30 is entry 2 of the tail and pair 41 is
  // entry 13.
  EXPECT_TRUE(std::isnan(r->pairs_tail[2][0]));
  EXPECT_EQ(r->pairs_tail[13][1], -41.0);
  EXPECT_EQ(r->coefficients_head[3], 103.0);
  EXPECT_EQ(r->enclosures_tail[0].lower, 4.0);
  EXPECT_EQ(r->enclosures_tail[27].upper, 31.5);
  // Coefficients and enclosures split after the first 4, so tail entry 0 is input 4 and tail entry
  // 27 is input 31.
  EXPECT_EQ(r->coefficients_tail[0], 104.0);
  EXPECT_EQ(r->coefficients_tail[27], 131.0);
}

TEST(OscillatorRecords, QuadColumnsKeepRowOrder) {
  QuadTable t{};
  for (std::size_t i = 0; i < 20; ++i) {
    // Row i and column q give 10 * i + q, for example 123 for row 12, column 3, so swapped rows or
    // columns cannot go unnoticed.
    for (std::size_t q = 0; q < 4; ++q) t[i][q] = {10.0 * i + q, 10.0 * i + q};
  }
  const auto columns = {gather_quad_column_0(t), gather_quad_column_1(t), gather_quad_column_2(t),
                        gather_quad_column_3(t)};
  std::size_t q = 0;
  for (const auto& column : columns) {
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(column[i].lower, 10.0 * i + q) << q << " " << i;
    ++q;
  }
}

TEST(OscillatorRecords, ScaledCostsSaturateOneByOne) {
  CostRecord r;
  for (std::size_t i = 0; i < 19; ++i) r.counts[i] = i + 1;
  // Doubling 2^63 gives 2^64, one more than 64 bits can hold, so this count must stop at
  // UINT64_MAX while its neighbours double normally.
  r.counts[4] = std::uint64_t{1} << 63;
  EXPECT_EQ(CostRecord::scaled(r, 0), CostRecord{});
  EXPECT_EQ(CostRecord::scaled(r, 1), r);
  const CostRecord twice = CostRecord::scaled(r, 2);
  for (std::size_t i = 0; i < 19; ++i) {
    EXPECT_EQ(twice.counts[i], i == 4 ? UINT64_MAX : 2 * (i + 1)) << i;
  }
}

TEST(OscillatorRecordsDeathTest, HistoryIndexAbove31Aborts) {
  const std::array<Enclosure, 32> h{};
  // The last valid index is 31, so 32 is the smallest one that has to abort.
  EXPECT_DEATH(history_entry(h, 32), "32 entries");
}

}  // namespace
}  // namespace synth
