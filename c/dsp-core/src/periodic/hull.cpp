/*
 * Encloses the values that a periodic waveform, stored as polynomial cells over one period, takes
 * on a phase segment. The segment is shifted by its period's origin, scaled to cell units and cut
 * into at most four cell parts, whose enclosures are merged. A segment that crosses one period
 * boundary is split there and both halves are joined; longer ones give no result.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/table.h"

namespace dsp {

namespace {

// The integer part of a value already clamped into [0, N].
std::uint64_t cell_index(double x) noexcept {
  // Negative and NaN input give 0, and the upper test avoids a cast whose result would not fit in
  // 64 bits.
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

double clamp(double x, double lo, double hi) noexcept {
  // A NaN fails the comparison and becomes lo.
  const double raised = x > lo ? x : lo;
  return raised < hi ? raised : hi;
}

}  // namespace

std::optional<Enclosure> periodic_segment_hull(std::span<const CellPolynomial> cells, double a,
                                               double b, double origin) noexcept {
  if (cells.empty()) return std::nullopt;
  // A NaN origin or reversed ends leave the whole line, which the clamp below turns into the full
  // period.
  Enclosure rel = Enclosure::whole();
  if (origin == origin) {
    const double lo = a - origin;
    const double hi = b - origin;
    if (hi >= lo) rel = Enclosure::round_outward(lo, hi);
  }
  const double n = static_cast<double>(cells.size());
  Enclosure units = Enclosure::whole();
  {
    // With 8 cells, the segment 0.2 to 0.3 from origin 0 becomes about 1.6 to 2.4, which is local
    // [0.6, 1] of cell 1 and [0, 0.4] of cell 2.
    const double p1 = rel.lower * n;
    const double p2 = rel.upper * n;
    if (p1 == p1 && p2 == p2) {
      units = p1 < p2 ? Enclosure::round_outward(p1, p2) : Enclosure::round_outward(p2, p1);
    }
  }
  const double lo = clamp(units.lower, 0.0, n);
  const double hi = clamp(units.upper, 0.0, n);
  const std::uint64_t r = cell_index(lo);
  const std::uint64_t t = cell_index(hi);
  const std::uint64_t top = cells.size() - 1;
  // An end exactly at n has index n, one past the last cell, so both indices are limited to the
  // last one.
  const std::uint64_t first = r < top ? r : top;
  const std::uint64_t last = t < top ? t : top;
  if (last - first > 3) return std::nullopt;

  // One cell's share of [lo, hi] in its local coordinate, or absent.
  auto cell_part = [&](std::uint64_t i) -> std::optional<Enclosure> {
    const double start = static_cast<double>(i);
    const double l = (lo > start ? lo : start) - start;
    const double u = (hi < start + 1.0 ? hi : start + 1.0) - start;
    if (l - l != 0.0 || u - u != 0.0 || l > u) return std::nullopt;
    // Rounding outward may leave the cell by a step, so the result is cut back to [0, 1], where
    // the polynomial is defined.
    const Enclosure local = Enclosure::clamp_to(Enclosure::round_outward(l, u), {0.0, 1.0});
    return cell_polynomial_enclosure(cells[i], local);
  };
  const auto head = cell_part(first);
  if (!head) return std::nullopt;
  Enclosure running = *head;
  auto merge = [&](Enclosure e) {
    if (running.lower != running.lower || e.lower < running.lower) running.lower = e.lower;
    if (running.upper != running.upper || e.upper > running.upper) running.upper = e.upper;
  };
  if (r < last) {
    for (std::uint64_t i = first + 1; i <= last; ++i) {
      const auto part = cell_part(i);
      if (!part) return std::nullopt;
      merge(*part);
    }
  }
  // Reaching the end of the period includes the waveform's value at phase 0.
  if (hi >= n) merge(cell_polynomial_enclosure(cells[0], {0.0, 0.0}));
  return running;
}

std::optional<Enclosure> frame_phase_range(std::span<const CellPolynomial> cells, double a,
                                           double b) noexcept {
  const double c = std::floor(a);
  const double d = std::floor(b);
  if (c == d) return periodic_segment_hull(cells, a, b, c);
  // An end such as b = 1 exactly also lands in this branch: 0.9 to 1 is split into [0.9, 1] with
  // origin 0 and the single point 1 with origin 1.
  const bool finite = a - a == 0.0 && b - b == 0.0 && d - d == 0.0;
  if (d - c == 1.0 && finite && a <= d) {
    const auto h1 = periodic_segment_hull(cells, a, d, c);
    const auto h2 = periodic_segment_hull(cells, d, b, d);
    if (!h1 || !h2) return std::nullopt;
    return Enclosure{h1->lower < h2->lower ? h1->lower : h2->lower,
                     h1->upper > h2->upper ? h1->upper : h2->upper};
  }
  return std::nullopt;
}

std::optional<Enclosure> PeriodicTable::segment_hull(double a, double b,
                                                     double origin) const noexcept {
  return periodic_segment_hull(cells(), a, b, origin);
}

std::optional<Enclosure> PeriodicTable::hull(double a, double b) const noexcept {
  return frame_phase_range(cells(), a, b);
}

}  // namespace dsp
