/*
 * Checks enclosures of the integrals of a degree-7 cell polynomial times the eight degree-7
 * Bernstein functions, with exact GMP rationals as reference. affine_cell_moments handles one cell
 * along a straight path; MomentTree keeps the moments of blocks of eight cells as leaves and
 * merges them upward, and piece_moments restricts a node to part of its span. exact_moments and
 * holds supply the comparison for both. The last tests build trees for groups of tables, where one
 * bad table refuses the whole result.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/splitmix64.h"
#include "dsp/periodic/affine_moments.h"
#include "dsp/periodic/moment_tree/tree.h"

namespace dsp {
namespace {

constexpr double kTiny = 4.9406564584124654e-324;

using Poly = std::vector<mpq_class>;  // ascending powers

Poly times(const Poly& x, const Poly& y) {
  Poly out(x.size() + y.size() - 1, 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < y.size(); ++j) out[i + j] += x[i] * y[j];
  }
  return out;
}

mpq_class power(const mpq_class& x, std::size_t n) {
  mpq_class p = 1;
  for (std::size_t i = 0; i < n; ++i) p *= x;
  return p;
}

// The integral from s0 to s1 of p(u(s)) B_j(s) ds, u running from x0 to x1, exactly.
std::array<mpq_class, 8> exact_moments(const CellPolynomial& cell, double x0, double x1, double s0,
                                       double s1) {
  // A double converts to mpq_class without rounding, so the reference uses the very endpoints
  // passed to the tested code.
  const mpq_class a(s0), b(s1), u0(x0), u1(x1);
  Poly u{u0, 0};
  // A zero-length piece would divide by zero in the slope; u stays the constant u0 and every
  // integral comes to 0.
  if (a != b) {
    const mpq_class slope = (u1 - u0) / (b - a);
    u = {u0 - slope * a, slope};
  }
  Poly p{0};
  // Horner's rule on polynomials: each step multiplies by u(s) and adds the next lower
  // coefficient, from c[7] down to c[0].
  for (std::size_t k = 8; k-- > 0;) {
    p = times(p, u);
    p[0] += mpq_class(cell.c[k]);
  }
  static const int binomial[] = {1, 7, 21, 35, 35, 21, 7, 1};
  std::array<mpq_class, 8> out;
  for (std::size_t j = 0; j < 8; ++j) {
    // B_j = C(7, j) s^j (1 - s)^(7 - j). For p = 1 over [0, 1] every integral is 1/8, the figure
    // that recurs in the tests below.
    Poly basis{binomial[j]};
    for (std::size_t i = 0; i < j; ++i) basis = times(basis, Poly{0, 1});
    for (std::size_t i = j; i < 7; ++i) basis = times(basis, Poly{1, -1});
    const Poly f = times(p, basis);
    mpq_class integral = 0;
    for (std::size_t n = 0; n < f.size(); ++n) {
      integral += f[n] * (power(b, n + 1) - power(a, n + 1)) / mpq_class(long(n + 1));
    }
    out[j] = integral;
  }
  return out;
}

bool holds(const Enclosure& e, const mpq_class& v) {
  return mpq_class(e.lower) <= v && v <= mpq_class(e.upper);
}

bool same_bits(const Lanes8& a, const Lanes8& b) {
  // A byte comparison is stricter than ==, which treats +0 and -0 as equal.
  return std::memcmp(a.data(), b.data(), sizeof(Lanes8)) == 0;
}

CellPolynomial random_cell(base::SplitMix64& rng) {
  CellPolynomial cell;
  for (std::size_t k = 0; k < 8; ++k) cell.c[k] = (rng.next_unit() - 0.5) * 4.0 / double(k + 1);
  return cell;
}

const AffineMomentTable& table() {
  static const AffineMomentTable t = AffineMomentTable::build();
  return t;
}

TEST(AffineCellMoments, TableAndEdgeFigures) {
  EXPECT_EQ(table().bernstein_monomial[3][0],
            (Enclosure{0.12499999999999999, 0.12500000000000003}));
  // The integral of s^2 B_3 is (4 x 5) / (8 x 9 x 10) = 1/36; the table holds it with one step
  // outward on each side.
  const double q = 4.0 * 5.0 / 720.0;  // row 3, column 2
  EXPECT_EQ(table().bernstein_monomial[3][2], (Enclosure{next_down(q), next_up(q)}));

  CellPolynomial constant;
  constant.c[0] = 1.0;
  const auto whole =
      affine_cell_moments(table(), constant, {0.2, 0.2}, {0.7, 0.7}, {0, 0}, {1, 1}, false);
  ASSERT_TRUE(whole);
  for (const Enclosure& m : *whole) {
    EXPECT_EQ(m, (Enclosure{0.12499999999999997, 0.12500000000000006}));
  }
  EXPECT_EQ(affine_cell_slope({0.4, 0.4}, {0.4, 0.4}), (Enclosure{-kTiny, kTiny}));

  // S0 = S1: W = [0, tiny], every moment a tiny enclosure around 0.
  base::SplitMix64 rng(1);
  const CellPolynomial cell = random_cell(rng);
  const auto empty_piece =
      affine_cell_moments(table(), cell, {0.1, 0.1}, {0.9, 0.9}, {0.3, 0.3}, {0.3, 0.3}, false);
  ASSERT_TRUE(empty_piece);
  for (const Enclosure& m : *empty_piece) {
    EXPECT_LE(m.lower, 0.0);
    EXPECT_GE(m.upper, 0.0);
    EXPECT_LT(m.upper - m.lower, 1e-300);
  }

  const double nan = std::nan("");
  CellPolynomial broken = cell;
  broken.c[4] = nan;
  const struct {
    const char* name;
    CellPolynomial cell;
    Enclosure x0, x1, s0, s1;
  } absent[] = {
      {"X0 above 1", cell, {0.2, 1.5}, {0.5, 0.5}, {0, 0}, {1, 1}},
      {"X1 below 0", cell, {0.2, 0.2}, {-0.1, 0.5}, {0.1, 0.1}, {0.5, 0.5}},
      {"NaN coefficient", broken, {0.2, 0.2}, {0.5, 0.5}, {0, 0}, {1, 1}},
      {"S0 after S1", cell, {0.2, 0.2}, {0.5, 0.5}, {0.6, 0.6}, {0.5, 0.5}},
      {"S1 above 1", cell, {0.2, 0.2}, {0.5, 0.5}, {0.6, 0.6}, {0.5, 1.25}},
  };
  for (const auto& c : absent) {
    for (bool packed : {false, true}) {
      EXPECT_FALSE(affine_cell_moments(table(), c.cell, c.x0, c.x1, c.s0, c.s1, packed)) << c.name;
    }
  }
  CellPolynomial huge;
  // Near x = 1 two such terms already pass the largest double, about 1.8e308, so the result must
  // be absent instead of infinite.
  huge.c.fill(1e308);
  EXPECT_FALSE(
      affine_cell_moments(table(), huge, {0.9, 0.9}, {1, 1}, {0.1, 0.1}, {0.5, 0.5}, false));
}

// Random cells and rational affine paths: each moment holds the exact integral, and the
// packed routes give the scalar bits.
TEST(AffineCellMoments, HoldTheExactMomentsAndPackedEqualsScalar) {
  base::SplitMix64 rng(17);
  const double almost_one = 1.0 - 0x1p-53;
  for (int trial = 0; trial < 200; ++trial) {
    const CellPolynomial cell = random_cell(rng);
    const double x0 = rng.next_unit(), x1 = rng.next_unit();
    double s0 = 0.0, s1 = 1.0;
    if (trial % 4 == 1) s1 = almost_one;  // takes the Gauss route
    if (trial % 4 >= 2) {
      s0 = rng.next_unit() * 0.5;
      s1 = s0 + rng.next_unit() * (1.0 - s0);
    }
    SCOPED_TRACE(testing::Message()
                 << "trial " << trial << " x " << x0 << ".." << x1 << " s " << s0 << ".." << s1);
    const auto scalar =
        affine_cell_moments(table(), cell, {x0, x0}, {x1, x1}, {s0, s0}, {s1, s1}, false);
    const auto packed =
        affine_cell_moments(table(), cell, {x0, x0}, {x1, x1}, {s0, s0}, {s1, s1}, true);
    ASSERT_TRUE(scalar && packed);
    EXPECT_TRUE(same_bits(*scalar, *packed));
    const auto exact = exact_moments(cell, x0, x1, s0, s1);
    for (std::size_t j = 0; j < 8; ++j) {
      EXPECT_TRUE(holds((*scalar)[j], exact[j])) << j;
      EXPECT_LT((*scalar)[j].upper - (*scalar)[j].lower, 1e-12) << j;
    }
  }
}

TEST(MomentTree, LayoutsAndRuns) {
  EXPECT_EQ(MomentTree::layout(8), (MomentTreeLayout{1, 128, 8}));
  // 65536 cells in blocks of 8 give 8192 leaves and 8191 nodes above them.
  EXPECT_EQ(MomentTree::layout(65536).value().nodes, 16383u);
  for (std::uint64_t n : {12u, 4u, 131072u, 0u}) {
    EXPECT_EQ(MomentTree::layout(n).error(), StorageLayoutError::InvalidShape) << n;
  }
  std::vector<CellPolynomial> cells(64);
  const auto tree = MomentTree::build(cells);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->nodes().size(), 15u);
  // find_run takes a start and a length and returns a node index with the cells it covers, the
  // largest block that begins there and fits. A block of 32 cannot begin at cell 16, so the answer
  // is node 4 with 16 cells although 48 were asked for.
  EXPECT_EQ(tree->find_run(16, 48), (std::pair<std::size_t, std::uint64_t>{4, 16}));
  EXPECT_EQ(tree->find_run(0, 64), (std::pair<std::size_t, std::uint64_t>{0, 64}));
  EXPECT_EQ(tree->find_run(32, 100), (std::pair<std::size_t, std::uint64_t>{2, 32}));
  EXPECT_EQ(tree->find_run(56, 8), (std::pair<std::size_t, std::uint64_t>{14, 8}));
  // No run exists here: cell 3 is not on a block boundary, 7 cells are fewer than a leaf, and cell
  // 64 is past the table.
  EXPECT_FALSE(tree->find_run(3, 48));
  EXPECT_FALSE(tree->find_run(16, 7));
  EXPECT_FALSE(tree->find_run(64, 8));
}

TEST(MomentTree, RestrictionsAndPieces) {
  base::SplitMix64 rng(23);
  Lanes8 mu;
  for (auto& m : mu) {
    const double v = rng.next_unit();
    m = {v, v};
  }
  EXPECT_EQ(restrict_left(mu, {1, 1}), mu);
  mpq_class sum = 0;
  for (const auto& m : mu) sum += mpq_class(m.lower);
  // At position 0 only B_0 is nonzero and the basis sums to 1, so moment 0 takes the sum of all
  // eight and the others are exactly 0. At position 1 the same holds for B_7.
  const auto at_zero = restrict_left(mu, {0, 0});
  ASSERT_TRUE(at_zero);
  EXPECT_TRUE(holds((*at_zero)[0], sum));
  for (std::size_t j = 1; j < 8; ++j) EXPECT_TRUE((*at_zero)[j].is_exact_zero()) << j;
  const auto right = restrict_right(mu, {1, 1});
  ASSERT_TRUE(right);
  EXPECT_TRUE(holds((*right)[7], sum));

  // Degenerate and full ranges are answered exactly: equal ends give plain zeros, and [0, 1]
  // returns the input without widening.
  EXPECT_EQ(piece_moments(mu, {0.3, 0.3}, {0.3, 0.3}, false), Lanes8{});
  EXPECT_EQ(piece_moments(mu, {0, 0}, {1, 1}, false), mu);
  Lanes8 backwards = mu;
  std::reverse(backwards.begin(), backwards.end());
  // Running backwards replaces s by 1 - s, and B_j(1 - s) = B_(7-j)(s), so the moments only change
  // their order.
  EXPECT_EQ(piece_moments(mu, {0, 0}, {1, 1}, true), backwards);
  EXPECT_FALSE(piece_moments(mu, {0.6, 0.6}, {0.4, 0.5}, false));
  EXPECT_FALSE(piece_moments(mu, {-0.1, 0.2}, {0.4, 0.5}, false));
}

// A tree over real cells: every node, and every piece read from a node, holds the exact
// moments of its span.
TEST(MomentTree, NodesAndPiecesHoldTheExactMoments) {
  base::SplitMix64 rng(5);
  std::vector<CellPolynomial> cells(32);
  for (auto& cell : cells) cell = random_cell(rng);
  const auto tree = MomentTree::build(cells);
  ASSERT_TRUE(tree);

  // The span of node `index` on v in [0, 1]: cell i of its e cells runs from i/e to (i+1)/e.
  auto node_exact = [&](std::size_t first, std::size_t e, double s0, double s1, bool reverse) {
    std::array<mpq_class, 8> total;
    for (auto& t : total) t = 0;
    for (std::size_t i = 0; i < e; ++i) {
      const std::size_t cell = reverse ? first + e - 1 - i : first + i;
      // Time runs over [s0 + (s1-s0) i/e, s0 + (s1-s0)(i+1)/e]; the cell coordinate over
      // [0, 1], or [1, 0] backwards. Exact only for dyadic ends, so e and s are dyadic.
      const double a = s0 + (s1 - s0) * double(i) / double(e);
      const double b = s0 + (s1 - s0) * double(i + 1) / double(e);
      const auto m = exact_moments(cells[cell], reverse ? 1.0 : 0.0, reverse ? 0.0 : 1.0, a, b);
      for (std::size_t j = 0; j < 8; ++j) total[j] += m[j];
    }
    return total;
  };
  const struct {
    std::size_t node, first, e;
  } nodes[] = {{0, 0, 32}, {1, 0, 16}, {2, 16, 16}, {3, 0, 8}, {6, 24, 8}};
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.node);
    const auto exact = node_exact(n.first, n.e, 0.0, 1.0, false);
    for (std::size_t j = 0; j < 8; ++j) EXPECT_TRUE(holds(tree->nodes()[n.node][j], exact[j])) << j;
    for (const auto& [s0, s1] : {std::pair{0.0, 0.5}, std::pair{0.25, 0.75}, std::pair{0.5, 1.0},
                                 std::pair{0.125, 0.25}}) {
      for (bool reverse : {false, true}) {
        const auto piece = piece_moments(tree->nodes()[n.node], {s0, s0}, {s1, s1}, reverse);
        ASSERT_TRUE(piece) << s0 << " " << s1;
        const auto want = node_exact(n.first, n.e, s0, s1, reverse);
        for (std::size_t j = 0; j < 8; ++j) {
          EXPECT_TRUE(holds((*piece)[j], want[j])) << s0 << " " << s1 << " " << reverse << " " << j;
        }
      }
    }
  }
  std::vector<CellPolynomial> broken = cells;
  broken[11].c[2] = std::nan("");
  EXPECT_FALSE(MomentTree::build(broken));
  // 24 cells are refused here although they fill three blocks; build_moment_trees accepts that
  // size in a later test.
  EXPECT_FALSE(MomentTree::build(std::vector<CellPolynomial>(24)));
}

TEST(MomentTree, MergedConstantCellsHoldTheConstantsMoments) {
  const MomentMatrix& m = table().bernstein_monomial;
  CellPolynomial constant;
  constant.c[0] = 0.8;
  const auto half = cell_moments(constant, m);
  ASSERT_TRUE(half);
  const auto merged = merge_halves(*half, *half);
  ASSERT_TRUE(merged);
  // Merging two equal constant halves keeps the constant, so each moment is 0.8 / 8 = 0.1, taken
  // from the exact value of the double 0.8.
  for (const Enclosure& e : *merged) EXPECT_TRUE(holds(e, mpq_class(0.8) / 8));
}

std::vector<CellPolynomial> random_table(std::size_t n, base::SplitMix64& rng) {
  std::vector<CellPolynomial> cells(n);
  for (auto& cell : cells) cell = random_cell(rng);
  return cells;
}

TEST(BuildMomentTrees, TreesPerTableWithTheirBounds) {
  base::SplitMix64 rng(31);
  const auto sixteen = random_table(16, rng), sixty_four = random_table(64, rng);
  const auto other = random_table(16, rng);
  // As the refused cases below show, numbers 1, 3, 4 and 7 of a row are the table count, the tag,
  // the table cells and the tree cells. Number 5 is the node count: 3 for two leaves, and 20 where
  // 15 would do.
  MomentTreePlan plan{{{2, 0, 7, 16, 3, 0, 16}, {1, 0, 9, 64, 20, 0, 64}}, 2};
  const std::vector<MomentTreeSource> source{{{sixteen, other}, 7}, {{sixty_four}, 9}};
  const auto trees = build_moment_trees(plan, source);
  ASSERT_TRUE(trees);
  ASSERT_EQ(trees->size(), 2u);
  ASSERT_EQ((*trees)[0].size(), 2u);
  ASSERT_EQ((*trees)[1].size(), 1u);

  // 16 cells: leaves at nodes 1 and 2, the root their merge.
  const MomentTree& small = (*trees)[0][0];
  const auto direct = MomentTree::build(sixteen);
  ASSERT_TRUE(direct);
  EXPECT_EQ(std::vector(small.nodes().begin(), small.nodes().end()),
            std::vector(direct->nodes().begin(), direct->nodes().end()));
  // Exact equality is right here: a parent is what merge_halves returns for its children 2k + 1
  // and 2k + 2.
  EXPECT_EQ(small.nodes()[0], *merge_halves(small.nodes()[1], small.nodes()[2]));
  const auto [value, slope] = cell_bounds(sixteen);
  EXPECT_EQ(small.value_bound, value);
  EXPECT_EQ(small.slope_bound, slope);
  // 64 cells in 20 nodes: blocks at 7..14, the heap above them, nodes past 14 zero.
  const MomentTree& big = (*trees)[1][0];
  ASSERT_EQ(big.nodes().size(), 20u);
  EXPECT_EQ(big.nodes()[6], *merge_halves(big.nodes()[13], big.nodes()[14]));
  for (std::size_t k = 15; k < 20; ++k) EXPECT_EQ(big.nodes()[k], Lanes8{}) << k;

  // The plan and the source must agree.
  const struct {
    const char* name;
    MomentTreePlan plan;
  } refused[] = {
      {"group count", {plan.rows, 3}},
      {"table count", {{{1, 0, 7, 16, 3, 0, 16}, plan.rows[1]}, 2}},
      {"tag", {{{2, 0, 8, 16, 3, 0, 16}, plan.rows[1]}, 2}},
      {"table cells", {{{2, 0, 7, 32, 3, 0, 16}, plan.rows[1]}, 2}},
      {"tree cells", {{{2, 0, 7, 16, 3, 0, 32}, plan.rows[1]}, 2}},
  };
  // Each entry departs from the accepted plan in a single number, so every agreement check is
  // exercised by itself.
  for (const auto& c : refused) EXPECT_FALSE(build_moment_trees(c.plan, source)) << c.name;
  const std::vector<MomentTreeSource> twelve{{{random_table(12, rng)}, 1}};
  EXPECT_FALSE(build_moment_trees({{{1, 0, 1, 12, 3, 0, 12}}, 1}, twelve));
  const std::vector<MomentTreeSource> twenty_four{{{random_table(24, rng)}, 1}};
  // Three leaves and two merges make 5 nodes, so the number of blocks need not be a power of two;
  // 12 cells fail because they do not fill whole blocks.
  EXPECT_TRUE(build_moment_trees({{{1, 0, 1, 24, 5, 0, 24}}, 1}, twenty_four));
}

TEST(BuildMomentTrees, RefusesTheWholeBuild) {
  base::SplitMix64 rng(77);
  const auto a = random_table(16, rng), b = random_table(16, rng);
  auto broken = random_table(16, rng);
  // The broken table is placed after a good one, so a build that fails late must not hand back a
  // partial result.
  broken[13].c[6] = std::nan("");
  const MomentTreePlanRow row3{1, 0, 3, 16, 3, 0, 16}, row4{1, 0, 4, 16, 3, 0, 16};
  const struct {
    const char* name;
    MomentTreePlan plan;
    std::vector<MomentTreeSource> source;
  } cases[] = {
      {"four cells", {{{1, 0, 1, 4, 1, 0, 4}}, 1}, {{{random_table(4, rng)}, 1}}},
      {"no cells", {{{1, 0, 1, 0, 1, 0, 0}}, 1}, {{{{}}, 1}}},
      {"NaN in the last table", {{row3, row4}, 2}, {{{a}, 3}, {{broken}, 4}}},
      {"swapped tags", {{row3, row4}, 2}, {{{a}, 4}, {{b}, 3}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(build_moment_trees(c.plan, c.source)) << c.name;
  EXPECT_TRUE(
      build_moment_trees({{row3, row4}, 2}, std::vector<MomentTreeSource>{{{a}, 3}, {{b}, 4}}));
}

TEST(BuildMomentTrees, CellBounds) {
  CellPolynomial a, b;
  // Sums of coefficient magnitudes bound a cell on [0, 1]: a gives 1 + 2 + 0.5 = 3.5 and b gives
  // 4. For the slope, a gives 1 x 2 + 7 x 0.5 = 5.5 and b gives 0. The larger figure over the
  // cells counts.
  a.c = {1, -2, 0, 0, 0, 0, 0, 0.5};
  b.c = {-4, 0, 0, 0, 0, 0, 0, 0};
  const auto [value, slope] = cell_bounds(std::vector{a, b});
  EXPECT_GE(value, 4.0);
  EXPECT_LT(value, 4.0 + 1e-14);
  EXPECT_GE(slope, 2.0 + 3.5);
  EXPECT_LT(slope, 5.5 + 1e-14);
  const double inf = std::numeric_limits<double>::infinity();
  b.c[3] = std::nan("");
  // A missing bound is reported as infinity, both for a NaN coefficient and for an empty table.
  EXPECT_EQ(cell_bounds(std::vector{a, b}), std::pair(inf, inf));
  EXPECT_EQ(cell_bounds({}), std::pair(inf, inf));
}

TEST(BuildMomentTreesDeathTest, TooFewNodesStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  base::SplitMix64 rng(2);
  const std::vector<MomentTreeSource> source{{{random_table(32, rng)}, 1}};
  // 32 cells need 4 leaves and 3 nodes above them, 7 in all, one more than the 6 in the row.
  EXPECT_DEATH(build_moment_trees({{{1, 0, 1, 32, 6, 0, 32}}, 1}, source), "nodes");
}

}  // namespace
}  // namespace dsp
