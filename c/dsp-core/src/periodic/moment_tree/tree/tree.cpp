/*
 * Stores, for blocks of eight cells and their successive unions, the integrals of the waveform
 * against the eight degree-7 Bernstein polynomials of the block. Cells are turned into moments,
 * merged in pairs up to one root, and kept as a heap-ordered array with the root at index 0. For a
 * query, find_run picks the largest stored block at a position, and piece_moments rewrites a
 * node's moments for the part of a longer segment that the block fills. Results are absent as soon
 * as a value stops being finite.
 */
#include "dsp/periodic/moment_tree/tree.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsp/invariant.h"
#include "dsp/periodic/moment_tree/bernstein.h"
#include "dsp/periodic/scalar_bounds.h"

namespace dsp {

namespace {

bool finite(double v) noexcept {
  return v - v == 0.0;
}

bool is_point(Enclosure e, double v) noexcept {
  return e.lower == v && e.upper == v;
}

Enclosure clamp(Enclosure e, double lo, double hi) noexcept {
  return Enclosure::clamp_to(e, {lo, hi});
}

// Mirroring the interval turns Bernstein polynomial k into 7 - k, so reversing the lanes gives the
// moments of the waveform run backwards.
Lanes8 reversed(const Lanes8& mu) noexcept {
  Lanes8 out;
  std::reverse_copy(mu.begin(), mu.end(), out.begin());
  return out;
}

// S0 / S1 for finite ends: the whole line when S1 holds zero, else the four quotients'
// hull stepped outward.
Enclosure quotient(Enclosure s0, Enclosure s1) noexcept {
  if (s1.lower <= 0.0 && 0.0 <= s1.upper) return Enclosure::whole();
  const double q[] = {s0.lower / s1.lower, s0.lower / s1.upper, s0.upper / s1.lower,
                      s0.upper / s1.upper};
  if (std::any_of(std::begin(q), std::end(q), [](double v) { return v != v; })) {
    return Enclosure::whole();
  }
  return Enclosure::round_outward(*std::min_element(std::begin(q), std::end(q)),
                                  *std::max_element(std::begin(q), std::end(q)));
}

}  // namespace

MomentsResult finite_moments(const Lanes8& mu) noexcept {
  for (const Enclosure& e : mu) {
    if (!finite(e.lower) || !finite(e.upper)) return std::nullopt;
  }
  return mu;
}

MomentsResult cell_moments(const CellPolynomial& cell, const MomentMatrix& table) noexcept {
  if (!std::all_of(cell.c.begin(), cell.c.end(), [](double c) { return finite(c); })) {
    return std::nullopt;
  }
  Lanes8 mu;
  for (std::size_t j = 0; j < 8; ++j) mu[j] = bernstein_row_dot(cell.c, table, j);
  return finite_moments(mu);
}

// Rewrites moments taken over an interval against the basis of a longer one, of which this
// interval is the left fraction t. Lane k becomes the sum over j >= k of mu[j] times the degree-j
// Bernstein polynomial k at t, built up in Horner fashion from mu[7] down. With mu[7] = 1 as the
// only entry, lane 7 ends as t^7 and lane 0 as (1 - t)^7.
MomentsResult restrict_left(const Lanes8& mu, Enclosure t) noexcept {
  if (is_point(t, 1.0)) return finite_moments(mu);
  const Enclosure w =
      t.is_exact_zero() ? Enclosure{1.0, 1.0} : clamp(Enclosure::sub({1.0, 1.0}, t), 0.0, 1.0);
  Lanes8 l{};
  l[0] = mu[7];
  for (std::size_t b = 7; b >= 1; --b) {
    const std::size_t s = 7 - b;
    l[s + 1] = Enclosure::sparse_mul(t, l[s]);
    // Lanes go from high to low, and lane 0 last, since each needs its lower neighbour from before
    // this round.
    for (std::size_t k = s; k >= 1; --k) {
      l[k] =
          Enclosure::sparse_add(Enclosure::sparse_mul(w, l[k]), Enclosure::sparse_mul(t, l[k - 1]));
    }
    l[0] = Enclosure::sparse_add(mu[b - 1], Enclosure::sparse_mul(w, l[0]));
  }
  return finite_moments(l);
}

// The mirror image of restrict_left, for an interval that begins at t and runs to the right end.
// Exact 0 and 1 are mapped to exact points so that no width is added and the unchanged-input case
// still applies.
MomentsResult restrict_right(const Lanes8& mu, Enclosure t) noexcept {
  Enclosure s;
  if (t.is_exact_zero()) {
    s = {1.0, 1.0};
  } else if (is_point(t, 1.0)) {
    s = {0.0, 0.0};
  } else {
    s = clamp(Enclosure::sub({1.0, 1.0}, t), 0.0, 1.0);
  }
  const MomentsResult left = restrict_left(reversed(mu), s);
  if (!left) return std::nullopt;
  return reversed(*left);
}

MomentsResult merge_halves(const Lanes8& first, const Lanes8& second) noexcept {
  const MomentsResult a = restrict_left(first, {0.5, 0.5});
  if (!a) return std::nullopt;
  const MomentsResult b_reversed =
      restrict_left(reversed(second), {0.49999999999999994, 0.5000000000000001});
  if (!b_reversed) return std::nullopt;
  const Lanes8 b = reversed(*b_reversed);
  Lanes8 nu;
  // Each half covers half of the parent's length, so its integral counts with weight 0.5 and the
  // sum becomes an average.
  for (std::size_t k = 0; k < 8; ++k) nu[k] = bernstein_pair_average(*a, b, k);
  return finite_moments(nu);
}

MomentsResult piece_moments(const Lanes8& node, Enclosure s0, Enclosure s1, bool reverse) noexcept {
  const Lanes8 mu = reverse ? reversed(node) : node;
  const double a = s0.lower, b = s0.upper, c = s1.lower, d = s1.upper;
  // Both ends must lie within the segment [0, 1], and a piece that surely ends before it starts is
  // refused.
  if (!finite(a) || !finite(b) || !finite(c) || !finite(d) || a < 0.0 || b > 1.0 || c < 0.0 ||
      d > 1.0 || a > d) {
    return std::nullopt;
  }
  // A piece of zero width has exactly zero moments.
  if (a == b && b == c && c == d) return Lanes8{};
  if (is_point(s0, 0.0) && is_point(s1, 1.0)) return finite_moments(mu);

  Enclosure w;
  std::optional<Enclosure> r;
  if (s0.is_exact_zero()) {
    w = s1;
    r = Enclosure{1.0, 1.0};
  } else {
    w = clamp(Enclosure::sub(s1, s0), 0.0, 1.0);
    if (!is_point(s0, 1.0)) r = clamp(Enclosure::sub({1.0, 1.0}, s0), 0.0, 1.0);
  }

  MomentsResult y;
  // The map u -> s0 + (s1 - s0) u is made of two restrictions, and the order with the larger
  // divisor is chosen to keep the quotient tight. For 0.25 to 0.5 the divisor is 1 - s0 = 0.75:
  // left by 1/3, then right by 0.25. For 0.5 to 0.75 it is s1 = 0.75: right by 2/3, then left by
  // 0.75.
  if (r && r->lower > 0.0 && c <= r->lower) {
    const MomentsResult x = restrict_left(mu, clamp(Enclosure::div(w, *r), 0.0, 1.0));
    if (!x) return std::nullopt;
    y = restrict_right(*x, s0);
  } else if (c > 0.0) {
    const MomentsResult x = restrict_right(mu, clamp(quotient(s0, s1), 0.0, 1.0));
    if (!x) return std::nullopt;
    y = restrict_left(*x, s1);
  } else {
    return std::nullopt;
  }
  if (!y) return std::nullopt;
  // The width converts an integral over the node's own coordinate into one over the segment's
  // coordinate.
  return finite_moments(scale_lanes(*y, w));
}

std::expected<MomentTreeLayout, StorageLayoutError> MomentTree::layout(
    std::uint64_t cells) noexcept {
  if (!std::has_single_bit(cells) || cells < 8 || cells > 65536) {
    return std::unexpected(StorageLayoutError::InvalidShape);
  }
  // A full binary tree over cells / 8 leaves: 64 cells give 8 leaves, 15 nodes and 1920 in the
  // second field.
  const std::uint64_t nodes = 2 * (cells / 8) - 1;
  return MomentTreeLayout{nodes, nodes * 128, cells};
}

std::optional<MomentTree> MomentTree::build(std::span<const CellPolynomial> cells) {
  const auto shape = layout(cells.size());
  if (!shape) return std::nullopt;
  return build_nodes(cells, shape->nodes);
}

std::optional<MomentTree> MomentTree::build_nodes(std::span<const CellPolynomial> cells,
                                                  std::size_t node_count) {
  if (cells.size() < 8 || cells.size() % 8 != 0) return std::nullopt;
  const std::size_t leaves = cells.size() / 8;
  // A larger count is accepted; the surplus nodes stay zero at the end of the array.
  if (node_count < 2 * leaves - 1) invariant_failure("a moment tree needs 2 (cells / 8) - 1 nodes");
  MomentMatrix table;
  for (std::size_t j = 0; j < 8; ++j) table[j] = bernstein_monomial_moments(j);

  MomentTree tree;
  tree.cells_ = cells.size();
  tree.nodes_.assign(node_count, Lanes8{});
  for (std::size_t block = 0; block < leaves; ++block) {
    std::array<Lanes8, 8> run;
    for (std::size_t i = 0; i < 8; ++i) {
      const MomentsResult m = cell_moments(cells[8 * block + i], table);
      if (!m) return std::nullopt;
      run[i] = *m;
    }
    // Neighbouring pairs, lower index on the left: 8 -> 4 -> 2 -> 1.
    for (std::size_t width = 8; width > 1; width /= 2) {
      for (std::size_t i = 0; i < width / 2; ++i) {
        const MomentsResult merged = merge_halves(run[2 * i], run[2 * i + 1]);
        if (!merged) return std::nullopt;
        // Writing in place works because slot i is filled only after slots 2i and 2i + 1, which
        // are never below it, have been read.
        run[i] = *merged;
      }
    }
    tree.nodes_[leaves - 1 + block] = run[0];
  }
  // Runs backwards so that both children are finished before their parent. With 4 leaves, nodes 5
  // and 6 merge into 2, then 3 and 4 into 1, then 1 and 2 into 0.
  for (std::size_t o = leaves - 1; o >= 1; --o) {
    const MomentsResult merged = merge_halves(tree.nodes_[2 * o - 1], tree.nodes_[2 * o]);
    if (!merged) return std::nullopt;
    tree.nodes_[o - 1] = *merged;
  }
  return tree;
}

std::pair<double, double> cell_bounds(std::span<const CellPolynomial> cells) noexcept {
  constexpr double kInf = Enclosure::kInfinity;
  // Infinite bounds stand for "unknown", both for an empty table and for a cell whose coefficients
  // cannot be bounded.
  if (cells.empty()) return {kInf, kInf};
  double value = 0.0, slope = 0.0;
  for (const CellPolynomial& cell : cells) {
    if (!raise_coefficient_bounds(cell.c, value, slope)) return {kInf, kInf};
  }
  return {value, slope};
}

std::optional<std::vector<std::vector<MomentTree>>> build_moment_trees(
    MomentTreePlan plan, std::span<const MomentTreeSource> source) {
  if (plan.groups != source.size()) return std::nullopt;
  const std::size_t pairs = std::min(plan.rows.size(), source.size());
  // The plan is compared with the whole source first, so a mismatch is found before any tree is
  // built.
  for (std::size_t g = 0; g < pairs; ++g) {
    const MomentTreePlanRow& row = plan.rows[g];
    const MomentTreeSource& group = source[g];
    if (row.tables != group.tables.size() || row.tag != group.tag) return std::nullopt;
    for (const auto& table : group.tables) {
      if (table.size() != row.table_cells) return std::nullopt;
    }
  }
  std::vector<std::vector<MomentTree>> result;
  for (std::size_t g = 0; g < pairs; ++g) {
    const MomentTreePlanRow& row = plan.rows[g];
    std::vector<MomentTree> trees;
    for (const auto& table : source[g].tables) {
      const auto [value, slope] = cell_bounds(table);
      if (table.size() != row.tree_cells) return std::nullopt;
      auto tree = MomentTree::build_nodes(table, static_cast<std::size_t>(row.nodes));
      if (!tree) return std::nullopt;
      // Set here because build_nodes computes just the moments and leaves these two bounds to its
      // caller.
      tree->value_bound = value;
      tree->slope_bound = slope;
      trees.push_back(std::move(*tree));
    }
    trees.shrink_to_fit();
    result.push_back(std::move(trees));
  }
  result.shrink_to_fit();
  plan.rows.clear();
  return result;
}

std::optional<std::pair<std::size_t, std::uint64_t>> MomentTree::find_run(
    std::uint64_t start, std::uint64_t count) const noexcept {
  const std::uint64_t n = cells_;
  if (count < 8 || start % 8 != 0 || start >= n) return std::nullopt;
  std::uint64_t e = 8;
  // Halving the room lets the loop compare e itself, so the doubled block still fits in both the
  // table and the requested count.
  const std::uint64_t room = std::min(n - start, count) / 2;
  while (e <= room && start % (2 * e) == 0) e *= 2;
  // The level with blocks of e cells has n / e nodes and begins at index n / e - 1. For n = 64,
  // start = 16 and count = 40, e grows to 16 and stops because 16 is not a multiple of 32; the
  // index is 4 + 1 - 1 = 4.
  const std::uint64_t index = n / e + start / e - 1;
  if (index >= nodes_.size()) invariant_failure("a moment tree run lies past the nodes");
  return std::pair{static_cast<std::size_t>(index), e};
}

}  // namespace dsp
