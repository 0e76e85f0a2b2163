/*
 * Tests the table reader from its parts up to the whole: the walk over table cells, the certified
 * split, the channel moments of one step and the weighted accumulation. The moments are compared
 * with a long double quadrature that cuts the path at cell borders, once with runs of cells taken
 * from the moment tree and once cell by cell. Counters show which route was taken, since both must
 * give the same integral. Paths the reader does not cover are declined, and a full counter is an
 * error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "synth/phase_reconstruction/integration/affine/cell_grid.h"
#include "synth/phase_reconstruction/integration/affine/mixture_split.h"
#include "synth/phase_reconstruction/integration/affine/reader_moments.h"

namespace synth {
namespace {

using dsp::CellPolynomial;
using dsp::Enclosure;

TEST(AffineCellGrid, WalksTheCrossedCells) {
  struct Case {
    const char* name;
    double x0, x1;
    std::uint64_t n;
    bool exists;
    std::int64_t first, direction;
    std::uint64_t count;
  };
  // Positions are in cells, n times x. From 0.3 by 0.1 with 16 cells the path runs from 4.8 to 6.4
  // and meets cells 4, 5 and 6. Going backward from 0.25 it starts on border 4 and so belongs to
  // cell 3; after one whole cell it ends on border 3, and cell 2 is counted as well, which makes
  // 2.
  const Case cases[] = {
      {"not a power of two", 0.1, 0.1, 12, false, 0, 0, 0},
      {"too many cells", 0.1, 0.0, 131072, false, 0, 0, 0},
      {"still", 0.5, 0.0, 16, true, 8, 1, 1},
      {"forward over three cells", 0.3, 0.1, 16, true, 4, 1, 3},
      {"backward from a border", 0.25, -0.03125, 16, true, 3, -1, 1},
      {"backward onto a border counts the next", 0.25, -0.0625, 16, true, 3, -1, 2},
      {"129 cells", 0.0, 129.0 / 16.0, 16, false, 0, 0, 0},
      {"start above 1", 1.5, 0.01, 16, false, 0, 0, 0},
      {"start below 0", -0.01, 0.01, 16, false, 0, 0, 0},
      {"NaN span", 0.5, std::numeric_limits<double>::quiet_NaN(), 16, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto g = AffineCellGrid::make(c.x0, c.x1, c.n);
    ASSERT_EQ(g.has_value(), c.exists) << c.name;
    // A declined grid has nothing to compare, and reading through g would be undefined.
    if (!g) continue;
    EXPECT_EQ(g->first, c.first) << c.name;
    EXPECT_EQ(g->direction, c.direction) << c.name;
    EXPECT_EQ(g->count, c.count) << c.name;
  }
  // The position 3.25 + 0.5 s for s from 0 to 1, relative to cell 3, runs from 0.25 to 0.75. The
  // result must be strictly wider, as rounding goes outward, but by less than 1e-15.
  const auto e = AffineCellGrid::cell_enclosure(3.25, 0.5, 0.0, 1.0, 3);
  ASSERT_TRUE(e.has_value());
  EXPECT_LT(e->lower, 0.25);
  EXPECT_GT(e->upper, 0.75);
  EXPECT_GT(e->lower, 0.25 - 1e-15);
  EXPECT_LT(e->upper, 0.75 + 1e-15);
}

TEST(AffineCellGrid, CellEnclosureEdges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(AffineCellGrid::cell_enclosure(nan, 0.5, 0.0, 1.0, 0));
  EXPECT_FALSE(AffineCellGrid::cell_enclosure(0.5, nan, 0.0, 1.0, 0));
  // A still phase and a cell at 0 take no widening.
  const auto still = AffineCellGrid::cell_enclosure(0.375, 0.0, 0.0, 1.0, 0);
  ASSERT_TRUE(still);
  EXPECT_EQ(*still, (dsp::Enclosure{0.375, 0.375}));
  // The path runs from 5.5 to 6.5, which is 0.5 to 1.5 relative to cell 5. The part beyond the
  // cell belongs to the next one, so the upper end is cut to exactly 1.
  const auto clamped = AffineCellGrid::cell_enclosure(5.5, 1.0, 0.0, 1.0, 5);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->upper, 1.0);
}

TEST(MixtureGeometry, CertifiedSplit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto half = MixtureGeometry{2.0, 0.5, 4}.certified_split();
  ASSERT_TRUE(half);
  const struct {
    // The exact values 1, 1 and 0.25 are representable, and still each result must fall just
    // below: parts rounded down cannot add up to more than the span.
    double got, near;
  } parts[] = {{half->lower_part, 1.0}, {half->upper_part, 1.0}, {half->per_item, 0.25}};
  for (const auto& p : parts) {
    EXPECT_LT(p.got, p.near);
    EXPECT_GT(p.got, p.near - 1e-15);
  }
  // The fraction must lie strictly between 0 and 1, the span must be positive and the item count
  // nonzero. NaN in either number is refused too.
  const MixtureGeometry refused[] = {
      {2.0, 1.0, 4}, {2.0, 0.0, 4}, {0.0, 0.5, 4},  {2.0, 0.5, 0},
      {nan, 0.5, 4}, {2.0, nan, 4}, {-2.0, 0.5, 4},
  };
  for (const auto& g : refused) EXPECT_FALSE(g.certified_split()) << g.span << " " << g.fraction;
}

// A random table of cubic cells (not continuous across borders: the reader only needs
// polynomials).
std::vector<CellPolynomial> table(std::size_t cells, std::uint64_t seed) {
  // The generator is seeded by the caller, so a failing table comes back the same on the next run.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<CellPolynomial> t(cells);
  for (CellPolynomial& c : t) {
    for (std::size_t k = 0; k < 4; ++k) c.c[k] = u(rng) / static_cast<double>(k + 1);
  }
  return t;
}

// 8-point Gauss-Legendre on [0, 1] in long double (Newton on P_8): exact for the
// degree-10 integrands of one cell piece.
struct Gauss8 {
  std::array<long double, 8> x{};
  std::array<long double, 8> w{};
  Gauss8() {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < 8; ++i) {
      // The same Newton scheme as for any order, here with 8 + 1/2 in the divisor of the starting
      // guess. Eight points integrate up to degree 15 exactly, which covers degree 7 of the
      // Bernstein factor plus 3 of the cell.
      long double z = std::cos(pi * (i + 0.75L) / 8.5L);
      long double dp = 0.0L;
      for (int iter = 0; iter < 100; ++iter) {
        long double p0 = 1.0L;
        long double p1 = z;
        for (int n = 2; n <= 8; ++n) {
          const long double p2 = ((2 * n - 1) * z * p1 - (n - 1) * p0) / n;
          p0 = p1;
          p1 = p2;
        }
        dp = 8.0L * (z * p1 - p0) / (z * z - 1.0L);
        const long double dz = p1 / dp;
        z -= dz;
        if (std::abs(dz) < 1e-21L) break;
      }
      x[static_cast<std::size_t>(i)] = 0.5L * (1.0L + z);
      w[static_cast<std::size_t>(i)] = 1.0L / ((1.0L - z * z) * dp * dp);
    }
  }
};

// The channel integral of B_j(s) p(position(s)) over the step, the position d + e s in
// cells wrapped onto the table: Gauss on each piece between cell borders, in long double.
long double reference(const std::vector<CellPolynomial>& cells, const AffineStep& step, int j,
                      double weight) {
  static const Gauss8 rule;
  const long double w = static_cast<long double>(cells.size());
  const long double d = w * step.start;
  const long double e = w * step.advance;
  const long double binomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  std::vector<long double> borders = {0.0L, 1.0L};
  if (e != 0.0L) {
    // Each whole number between the two ends is a cell border; solving d + e s = b gives where the
    // step crosses it. For start 0.51 and advance 0.03 over 64 cells, d is 32.64 and e is 1.92, so
    // borders 33 and 34 give s = 0.1875 and about 0.708, hence three pieces.
    for (long double b = std::ceil(std::min(d, d + e)); b <= std::max(d, d + e); b += 1.0L) {
      const long double s = (b - d) / e;
      if (s > 0.0L && s < 1.0L) borders.push_back(s);
    }
  }
  // A backward path yields its crossings in falling order of s, so they need sorting before
  // neighbours can form pieces.
  std::sort(borders.begin(), borders.end());
  long double total = 0.0L;
  for (std::size_t piece = 0; piece + 1 < borders.size(); ++piece) {
    const long double a = borders[piece];
    const long double len = borders[piece + 1] - a;
    // The cell is taken at the middle of the piece. At an end the position sits on a border, where
    // rounding could pick the wrong neighbour.
    const long double cell = std::floor(d + e * (a + 0.5L * len));
    const auto n = static_cast<long long>(w);
    // The remainder keeps the sign of the dividend in C++, so n is added before the second
    // remainder: cell -44 of 64 gives -44, then 20.
    const auto index = static_cast<std::size_t>(((static_cast<long long>(cell) % n) + n) % n);
    for (std::size_t q = 0; q < 8; ++q) {
      const long double s = a + len * rule.x[q];
      const long double local = d + e * s - cell;
      long double p = 0.0L;
      // Horner's rule from coefficient 7 down to 0. The test comes before the decrement, so the
      // unsigned index ends the loop without wrapping into the body.
      for (std::size_t k = 8; k-- > 0;) p = p * local + cells[index].c[k];
      total += rule.w[q] * len * binomial[j] * std::pow(s, j) * std::pow(1.0L - s, 7 - j) * p;
    }
  }
  return weight * total;
}

struct Reader {
  // cells must be declared before tree: members are initialised in declaration order and the tree
  // is built from the cells. The slots point at the tree, so a Reader has to outlive them.
  std::vector<CellPolynomial> cells;
  dsp::MomentTree tree;
  explicit Reader(std::size_t w, std::uint64_t seed)
      : cells(table(w, seed)), tree(*dsp::MomentTree::build(cells)) {}
};

TEST(ReadAffineMoments, TreeRunsAndSinglePiecesAgreeWithTheIntegral) {
  const Reader a(64, 1);
  const Reader b(256, 2);
  struct Case {
    const char* name;
    AffineStep step;
    bool fast;
    std::uint32_t min_blocks;
  };
  const Case cases[] = {
      {"still", {0.3, 0.0}, true, 0},
      {"40 cells forward from an aligned cell, tree", {8.0 / 64.0, 40.0 / 64.0}, true, 1},
      {"40 cells forward, cell by cell", {8.0 / 64.0, 40.0 / 64.0}, false, 0},
      {"backward across the wrap, tree", {0.1, -50.0 / 64.0}, true, 1},
      {"backward, cell by cell", {0.1, -50.0 / 64.0}, false, 0},
      {"short forward", {0.51, 0.03}, true, 0},
  };
  for (const Case& c : cases) {
    std::array<AffineReaderSlot, 4> slots{};
    slots[0] = {a.cells, &a.tree, std::nullopt, {0.75, 0.75}};
    // With zero weight this table of 256 cells must add neither to the result nor to the counts,
    // so the totals below can be matched with the walk over 64 cells alone.
    slots[2] = {b.cells, &b.tree, std::nullopt, {0.0, 0.0}};  // silent: no counters
    AffineMomentTableHolder holder;
    PhaseMixtureWork work;
    const AffineReaderOutcome out =
        read_affine_moments(holder, slots, c.step, 3, false, c.fast, work);
    ASSERT_TRUE(out.has_value() && out->has_value()) << c.name;
    EXPECT_GE(work.reader_moment_blocks, c.min_blocks) << c.name;
    if (!c.fast) {
      EXPECT_EQ(work.reader_moment_blocks, 0u) << c.name;
    }
    const auto walk = AffineCellGrid::make(c.step.start, c.step.advance, 64);
    // Each crossed cell is accounted for once, either alone or inside a tree run. Backward from
    // 0.1 by 50 cells the path goes from 6.4 to -43.6, cells 6 down to -44, which makes 51.
    EXPECT_EQ(work.reader_cell_pieces + work.reader_moment_cells, walk->count) << c.name;
    for (int j = 0; j < 8; ++j) {
      const Enclosure e = (**out)[static_cast<std::size_t>(j)];
      const long double r = reference(a.cells, c.step, j, 0.75);
      EXPECT_LT(e.upper - e.lower, 1e-9) << c.name << " channel " << j;
      EXPECT_LE(e.lower, r + 1e-15L) << c.name << " channel " << j;
      EXPECT_GE(e.upper, r - 1e-15L) << c.name << " channel " << j;
    }
  }
}

TEST(ReadAffineMoments, FortyAlignedCellsTakeTreeRunsAfterTheFirstCell) {
  const Reader a(64, 5);
  std::array<AffineReaderSlot, 4> slots{};
  slots[1] = {a.cells, &a.tree, std::nullopt, {1.0, 1.0}};
  AffineMomentTableHolder holder;
  PhaseMixtureWork work;
  // From border 8 over 40 cells the walk has 41 cells (the end border counts the next):
  // the first cell and the unaligned 9..15 alone, the runs 16..31 and 32..47 from the
  // tree, and the last cell 48 alone.
  const auto out =
      read_affine_moments(holder, slots, {8.0 / 64.0, 40.0 / 64.0}, 0, false, true, work);
  ASSERT_TRUE(out.has_value() && out->has_value());
  EXPECT_EQ(work.reader_moment_blocks, 2u);
  EXPECT_EQ(work.reader_moment_cells, 32u);
  EXPECT_EQ(work.reader_cell_pieces, 9u);
  EXPECT_EQ(work.reader_moment_fallbacks, 0u);
  // The 9 single pieces and 2 runs are 11 parts in a row, with 10 borders between them. Borders
  // inside a run do not count.
  EXPECT_EQ(work.reader_cell_boundaries, 2u + 8u);
}

TEST(ReadAffineMoments, DeclinesUncoveredPathsAndFailsOnSaturation) {
  const Reader a(64, 3);
  std::array<AffineReaderSlot, 4> slots{};
  slots[0] = {a.cells, &a.tree, std::nullopt, {1.0, 1.0}};
  AffineMomentTableHolder holder;
  struct Case {
    const char* name;
    AffineStep step;
  };
  // From 0.1 the first path runs from 6.4 to 136.4 and meets 131 cells. The other two are short
  // but start outside [0, 1], and wrapping is not applied to the start.
  const Case declines[] = {{"more than 128 cells", {0.1, 130.0 / 64.0}},
                           {"start above 1", {1.2, 0.1}},
                           {"start below 0", {-0.2, 0.1}}};
  for (const Case& c : declines) {
    PhaseMixtureWork work;
    const auto out = read_affine_moments(holder, slots, c.step, 0, false, true, work);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_FALSE(out->has_value()) << c.name;
  }
  PhaseMixtureWork full;
  // A still step needs one cell piece, and the full counter cannot take even that. The error
  // carries the interval number passed in, 9.
  full.reader_cell_pieces = UINT32_MAX;
  const auto out = read_affine_moments(holder, slots, {0.3, 0.0}, 9, false, true, full);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().failure, PhaseMixtureFailure::WorkBudgetExceeded);
  EXPECT_EQ(out.error().interval_index, 9u);
  EXPECT_EQ(out.error().begin, 0.0);
  EXPECT_EQ(out.error().end, 1.0);
}

TEST(AffineMomentsAccumulate, KeepsTheAccumulatorOnANonFiniteResult) {
  std::array<Enclosure, 8> acc{};
  dsp::Lanes8 m{};
  m.fill({1.0, 1.0});
  ASSERT_TRUE(AffineMoments::accumulate(acc, {2.0, 2.0}, m));
  const auto before = acc;
  // Only lane 5 overflows, yet the other lanes must keep their old values too. The sum therefore
  // has to be complete and checked before anything is written back.
  m[5] = {1.0, HUGE_VAL};
  EXPECT_FALSE(AffineMoments::accumulate(acc, {2.0, 2.0}, m));
  EXPECT_EQ(acc, before);
  // m still holds the infinite lane, so a zero weight has to return before multiplying: 0 times
  // infinity would be NaN.
  EXPECT_TRUE(AffineMoments::accumulate(acc, {0.0, 0.0}, m));  // a zero weight adds nothing
  EXPECT_EQ(acc, before);
}

// Against the lane-by-lane zero-aware sum of products, bit for bit: exact zeros on either
// side, signed zeros, subnormal, wide and mixed-sign lanes, and the unchanged accumulator
// when a lane overflows.
TEST(AffineMomentsAccumulate, SameBitsAsTheLaneByLaneSum) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The last pairs reach overflow in several ways: 1e308 times 1e308, or 1e308 added to 1e308,
  // since the largest double is about 1.8e308. The small ones bring subnormal ends and products.
  const Enclosure lanes[] = {{0.0, 0.0},   {-0.0, 0.0},  {1.0, 1.0},   {-0.3, 0.7},
                             {tiny, tiny}, {-2.5, -1.5}, {1e300, 1e308}, {-1e-310, 3e-300}};
  std::mt19937_64 rng(133);
  for (int trial = 0; trial < 4000; ++trial) {
    std::array<Enclosure, 8> acc;
    dsp::Lanes8 m;
    for (std::size_t k = 0; k < 8; ++k) {
      acc[k] = lanes[rng() % 8];
      m[k] = lanes[rng() % 8];
    }
    const Enclosure weight = lanes[rng() % 8];
    std::array<Enclosure, 8> want = acc;
    bool finite = true;
    // A zero weight ends the loop before its first pass, so want stays equal to acc and finite
    // stays true, which is the result expected of accumulate.
    for (std::size_t k = 0; k < 8 && !weight.is_exact_zero(); ++k) {
      want[k] = Enclosure::sparse_add(want[k], Enclosure::sparse_mul(weight, m[k]));
      finite = finite && std::isfinite(want[k].lower) && std::isfinite(want[k].upper);
    }
    if (!finite) want = acc;
    std::array<Enclosure, 8> got = acc;
    EXPECT_EQ(AffineMoments::accumulate(got, weight, m), finite) << trial;
    // Bytes are compared because == treats -0.0 and 0.0 as equal, and a changed sign of zero
    // should count as a difference here.
    ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof got), 0) << trial;
  }
}

}  // namespace
}  // namespace synth
