#pragma once
// The moment tree of a periodic table of N cells: for every aligned power-of-two run of at
// least 8 cells, the eight degree-7 Bernstein moments of the waveform over that run, so a
// reader crossing a whole run affinely takes its moments in constant time. Also the
// moments of one cell, the merge of two halves, the Bernstein restriction transforms and
// the moments of a piece of an output step.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/periodic/affine_moments.h"
#include "dsp/periodic/table.h"

namespace dsp {

// The moments, or absent.
using MomentsResult = std::optional<Lanes8>;

struct MomentTreeLayout {
  std::uint64_t nodes = 0;
  std::uint64_t bytes = 0;  // nodes x 128
  std::uint64_t cells = 0;
  friend bool operator==(const MomentTreeLayout&, const MomentTreeLayout&) = default;
};

// Nodes in heap order: node 0 covers all N cells, node i has children 2i + 1 and 2i + 2;
// the leaves are the runs of 8 cells. Immutable once built; any thread may read it.
class MomentTree {
 public:
  // 2 (N / 8) - 1 nodes for N a power of two in 8..65536, else InvalidShape. [any thread]
  static std::expected<MomentTreeLayout, StorageLayoutError> layout(std::uint64_t cells) noexcept;

  // The tree of `cells` (a valid layout's count), leaves from cell_moments and merged pairs,
  // inner nodes by merge_halves; absent when the count is not allowed or any moment is.
  // Allocates. [builder's thread]
  static std::optional<MomentTree> build(std::span<const CellPolynomial> cells);

  // The longest aligned run of at least 8 cells starting at cell `start` within `count`
  // cells: (node index, run length), or nothing when start is not a multiple of 8, past
  // the table, or count is below 8. [any thread]
  std::optional<std::pair<std::size_t, std::uint64_t>> find_run(std::uint64_t start,
                                                                std::uint64_t count) const noexcept;

  // The tree of a run of whole leaf blocks (a positive multiple of 8 cells) in `node_count`
  // nodes, at least 2 (cells / 8) - 1 (fewer abort); nodes past the heap stay zero. Absent
  // for any other cell count or when a moment is. [builder's thread]
  static std::optional<MomentTree> build_nodes(std::span<const CellPolynomial> cells,
                                               std::size_t node_count);

  std::span<const Lanes8> nodes() const noexcept { return nodes_; }
  std::uint64_t cell_count() const noexcept { return cells_; }

  // Upper bounds of |p| and |p'| over every cell of the table (cell_bounds); set by
  // build_moment_trees, +infinity otherwise.
  double value_bound = Enclosure::kInfinity;
  double slope_bound = Enclosure::kInfinity;

 private:
  std::vector<Lanes8> nodes_;
  std::uint64_t cells_ = 0;
};

// Upper bounds over all cells of |p| (the sum of the absolute coefficients) and of |p'|
// (the sum of k |c_k|), each step rounded up; +infinity for both when a coefficient is not
// finite or there are no cells. [any thread]
std::pair<double, double> cell_bounds(std::span<const CellPolynomial> cells) noexcept;

// One group of a bank's tree plan: its table count, tag, the cell count each table must
// have, and the node and cell counts of its trees. The two other words are not read here.
struct MomentTreePlanRow {
  std::uint64_t tables = 0;
  std::uint64_t reserved0 = 0;
  std::uint64_t tag = 0;
  std::uint64_t table_cells = 0;
  std::uint64_t nodes = 0;
  std::uint64_t reserved1 = 0;
  std::uint64_t tree_cells = 0;
};

struct MomentTreePlan {
  std::vector<MomentTreePlanRow> rows;
  std::uint64_t groups = 0;  // declared group count
};

// One group of the source: its tables (each a run of cells) and its tag.
struct MomentTreeSource {
  std::vector<std::vector<CellPolynomial>> tables;
  std::uint64_t tag = 0;
};

// A tree for every table of every group, in order; nothing at all when the plan and the
// source disagree (group count, table counts, tags, cell counts) or any tree cannot be
// built. The plan is consumed. Allocates. [builder's thread]
std::optional<std::vector<std::vector<MomentTree>>> build_moment_trees(
    MomentTreePlan plan, std::span<const MomentTreeSource> source);

// The moments of one cell over its own span: row j of the Bernstein-monomial table dotted
// with the coefficients. Absent for a non-finite coefficient or moment. [any thread]
MomentsResult cell_moments(const CellPolynomial& cell, const MomentMatrix& table) noexcept;

// The moments of a span from those of its two halves. [any thread]
MomentsResult merge_halves(const Lanes8& first, const Lanes8& second) noexcept;

// The span's moments against the basis of an outer interval when the span is placed on
// [0, t] (restrict_left) or on [t, 1] (restrict_right), without the length factor.
// [any thread]
MomentsResult restrict_left(const Lanes8& mu, Enclosure t) noexcept;
MomentsResult restrict_right(const Lanes8& mu, Enclosure t) noexcept;

// The moments, against the basis of an output step, of a node's span read affinely during
// the piece [S0, S1] of the step (backwards with `reverse`). Absent for ends outside [0, 1],
// S0.lower > S1.upper, or a non-finite result. [any thread]
MomentsResult piece_moments(const Lanes8& node, Enclosure s0, Enclosure s1, bool reverse) noexcept;

// mu when all its bounds are finite, else absent. [any thread]
MomentsResult finite_moments(const Lanes8& mu) noexcept;

}  // namespace dsp
