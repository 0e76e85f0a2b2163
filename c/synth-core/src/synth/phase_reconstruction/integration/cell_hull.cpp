/*
 * Bounds a periodic curve, stored as a power-of-two number of degree-seven polynomial cells, over
 * an argument range. The range is scaled by the cell count, each touched cell is evaluated on its
 * own part of the range, and the hull of the results is returned. Unusable input gives NotReadable
 * and a spent budget gives a failure code. The cell reads are charged to the caller's counters
 * even when a later check refuses the result.
 */
#include "synth/phase_reconstruction/integration/cell_hull.h"

#include <bit>
#include <cmath>

namespace synth {

using dsp::Enclosure;

namespace {

constexpr double kLargestIndex = 4503599627370495.0;  // 2^52 - 1

// The upper literal rounds to 2^63 as a double, so the comparison catches every value too large
// for the cast, which would be undefined behaviour.
std::int64_t to_index(double x) noexcept {
  if (x != x) return 0;
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

}  // namespace

CellHull wavetable_cell_hull(std::span<const dsp::CellPolynomial> cells, double a, double b,
                             const PhaseMixtureWork& work, GeometryReadCounters& counters,
                             std::uint32_t component_budget) noexcept {
  const std::uint64_t n = cells.size();
  if (n < 1 || n > (std::uint64_t{1} << 52) || !std::has_single_bit(n)) return NotReadable{};
  if (!std::isfinite(a) || !std::isfinite(b)) return NotReadable{};
  const Enclosure nn = Enclosure::point(static_cast<double>(n));
  const Enclosure x = a == 0.0 && b == 0.0 ? Enclosure{0.0, 0.0} : Enclosure::mul({a, b}, nn);
  if (!std::isfinite(x.lower) || !std::isfinite(x.upper)) return NotReadable{};
  const double first = std::floor(x.lower);
  const double last = std::floor(x.upper);
  if (std::fabs(first) > kLargestIndex || std::fabs(last) > kLargestIndex) return NotReadable{};
  const std::int64_t i_first = to_index(first);
  const std::int64_t i_last = to_index(last);
  // At most four cells are read. With n = 8, a = 0.2 and b = 0.45, x is about [1.6, 3.6], so cells
  // 1 to 3 are read.
  if (i_last - i_first < 0 || i_last - i_first > 3) return NotReadable{};

  std::uint64_t k = std::uint64_t{work.component_attempts} + work.reader_hull_calls +
                    counters.component_reads + counters.cell_reads;
  Enclosure hull{};
  for (std::int64_t i = i_first; i <= i_last; ++i) {
    if (k >= component_budget) return PhaseMixtureFailure::ComponentBudgetExceeded;
    if (counters.cell_reads == UINT32_MAX) return PhaseMixtureFailure::WorkBudgetExceeded;
    counters.cell_reads += 1;
    const std::int64_t signed_n = static_cast<std::int64_t>(n);
    // The remainder of a negative index is negative in C++, hence the second step: with n = 8, i =
    // -1 gives -1, then 7, the last cell.
    const std::int64_t entry = ((i % signed_n) + signed_n) % signed_n;
    const auto& c = cells[static_cast<std::size_t>(entry)].c;
    for (double v : c) {
      if (!std::isfinite(v)) return NotReadable{};
    }
    const double offset = static_cast<double>(i);
    // Local coordinate within cell i. For x = [1.6, 3.6] the cells 1, 2 and 3 see [0.6, 1], [0, 1]
    // and [0, 0.6].
    const Enclosure u = Enclosure::clamp_to(Enclosure::sub(x, {offset, offset}), {0.0, 1.0});
    Enclosure value;
    if (u.is_exact_zero()) {
      value = Enclosure::point(c[0]);
    } else {
      value = Enclosure::point(c[7]);
      for (int d = 6; d >= 0; --d) {
        value = value.is_exact_zero() ? Enclosure{0.0, 0.0} : Enclosure::mul(value, u);
        value = Enclosure::sparse_add(value, Enclosure::point(c[d]));
      }
    }
    if (!std::isfinite(value.lower) || !std::isfinite(value.upper)) return NotReadable{};
    if (i == i_first) {
      hull = value;
    } else {
      if (value.lower < hull.lower) hull.lower = value.lower;
      if (value.upper > hull.upper) hull.upper = value.upper;
    }
    k += 1;
  }
  return hull;
}

}  // namespace synth
