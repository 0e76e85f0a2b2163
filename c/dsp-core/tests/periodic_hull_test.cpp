/*
 * Tests a periodic table that turns one period of samples into a degree-7 polynomial per cell, and
 * the hulls that enclose the waveform over a short phase interval. The first tests compare the
 * cells with direct interpolation and with their samples. The hull tests then settle which
 * intervals get an answer, and check by exact rational evaluation of the same cells that the
 * answer contains the waveform. Phases are measured in periods, so phase 1 is phase 0 again.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/periodic/table.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One period of a fundamental plus its third harmonic; j / n never reaches 1, so the endpoint is
// not stored twice.
std::vector<double> waveform(std::size_t n) {
  std::vector<double> s(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = static_cast<double>(j) / static_cast<double>(n);
    s[j] = std::sin(2 * M_PI * x) + 0.3 * std::cos(6 * M_PI * x);
  }
  return s;
}

// Horner's rule from c[7] down to c[0], in rationals, so the result is the cell's true value at u
// with no rounding.
mpq_class exact_value(const CellPolynomial& cell, const mpq_class& u) {
  mpq_class acc(cell.c[7]);
  for (int k = 6; k >= 0; --k) acc = acc * u + mpq_class(cell.c[static_cast<std::size_t>(k)]);
  return acc;
}

TEST(PeriodicTableFromSamples, CellsAreTheAlignedInterpolation) {
  const std::vector<double> s = waveform(64);
  const PeriodicTable table = PeriodicTable::from_samples(64, s);
  ASSERT_EQ(table.size(), 64u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.cells().data()) % 64, 0u);
  const auto expected = interpolate_periodic_table(64, s, 63, lagrange8_matrix());
  for (std::size_t j = 0; j < 64; ++j) {
    EXPECT_EQ(table.cells()[j], expected[j]) << j;
    // At u = 0 only c[0] remains, so each cell begins exactly on its own sample.
    EXPECT_EQ(table.cells()[j].c[0], s[j]) << j;
  }
}

TEST(PeriodicTableFromSamples, ConstantSamplesGiveConstantCells) {
  const std::vector<double> s(8, 0.75);
  const PeriodicTable table = PeriodicTable::from_samples(8, s);
  for (const CellPolynomial& cell : table.cells()) {
    EXPECT_EQ(cell.c[0], 0.75);
    for (std::size_t m = 1; m < 8; ++m) EXPECT_NEAR(cell.c[m], 0.0, 1e-14);
  }
}

TEST(PeriodicTableFromSamplesDeathTest, BadCountsAbort) {
  const std::vector<double> s(12, 1.0);
  // Here the count disagrees with the 12 samples. Below it agrees, but 12 is itself refused. The
  // empty pattern accepts any message.
  EXPECT_DEATH(PeriodicTable::from_samples(8, s), "");
  EXPECT_DEATH(PeriodicTable::from_samples(12, s), "");
}

TEST(PeriodicTableHull, ShortIntervalsOnly) {
  const PeriodicTable table = PeriodicTable::from_samples(256, waveform(256));
  // A hull may touch at most four cells. Phase 0.3 is 76.8 cells, so adding 3 ends in cell 79, and
  // adding 3.5 ends in cell 80, the fifth. The interval around 1 covers 255.5 to 256.5 and wraps
  // from cell 255 to cell 0.
  const struct {
    double a, b;
    bool present;
  } cases[] = {
      {0.3, 0.3 + 3 / 256.0, true},     // cells 76..79
      {0.3, 0.3 + 3.5 / 256.0, false},  // cells 76..80
      {0.25, 0.25 + 2 / 256.0, true},   // cells 63..66: the outward step reaches cell 63
      {0.25, 0.25 + 3 / 256.0, false},  // so one more cell is too many
      {1 - 1 / 512.0, 1 + 1 / 512.0, true},
      {0.5, 2.5, false},
      {kNaN, 0.5, false},
      {0.2, kInf, false},
      {-kInf, 0.2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    EXPECT_EQ(table.hull(c.a, c.b).has_value(), c.present);
  }
}

// Every value of the cells on [a, b], in exact arithmetic, lies in the hull.
TEST(PeriodicTableHull, ContainsTheWaveformOnTheInterval) {
  const std::size_t n = 256;
  const PeriodicTable table = PeriodicTable::from_samples(n, waveform(n));
  base::SplitMix64 rng(9);
  for (int i = 0; i < 300; ++i) {
    // Starts lie between -1 and 2, so negative phases and later periods are reduced too.
    const double a = rng.next_unit() * 3 - 1;
    const double b = a + rng.next_unit() * 3.0 / static_cast<double>(n);
    const auto h = table.hull(a, b);
    ASSERT_TRUE(h.has_value()) << a << " " << b;
    for (int p = 0; p <= 8; ++p) {
      const mpq_class phase = mpq_class(a) + (mpq_class(b) - mpq_class(a)) * p / 8;
      mpq_class cycles = phase * static_cast<unsigned long>(n);
      // GMP division truncates toward zero, so one is subtracted for negative non-integers to get
      // the floor: -1.5 gives -1, then -2, and local is 0.5.
      const mpz_class whole_cells = cycles.get_num() / cycles.get_den() -
                                    (cycles < 0 && cycles.get_num() % cycles.get_den() != 0);
      mpz_class index = whole_cells % static_cast<unsigned long>(n);
      // The remainder keeps the sign of the dividend: cell -2 becomes 254.
      if (index < 0) index += static_cast<unsigned long>(n);
      const mpq_class local = cycles - mpq_class(whole_cells);
      const mpq_class v = exact_value(table.cells()[index.get_ui()], local);
      EXPECT_LE(mpq_class(h->lower), v) << a << " " << b << " " << p;
      EXPECT_GE(mpq_class(h->upper), v) << a << " " << b << " " << p;
    }
  }
}

TEST(PeriodicTableHull, PeriodEndIncludesPhaseZero) {
  std::vector<double> s(256, 0.0);
  s[0] = 5.0;  // the waveform at phase 0 (= phase 1) only
  const PeriodicTable table = PeriodicTable::from_samples(256, s);
  // The segment ends exactly at phase 1, where the waveform has come back to s[0], so the hull has
  // to reach 5.
  const auto end = table.segment_hull(1 - 1 / 1024.0, 1.0, 0.0);
  ASSERT_TRUE(end.has_value());
  EXPECT_GE(end->upper, 5.0);
}

}  // namespace
}  // namespace dsp
