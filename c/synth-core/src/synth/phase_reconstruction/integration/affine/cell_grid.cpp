/*
 * Follows a straight path x0 + x1 s, for s from 0 to 1, across a table of n cells. make() scales
 * it to cell units and finds the first cell, the direction and the number of cells crossed; the
 * enclosure methods then bound the position inside a given cell. Cell indices are not wrapped, so
 * they can be negative or reach past n.
 */
#include "synth/phase_reconstruction/integration/affine/cell_grid.h"

#include <cmath>
#include <limits>

namespace synth {

using dsp::Enclosure;

namespace {

std::int64_t saturated_floor(double x) noexcept {
  const double f = std::floor(x);
  // Converting a double outside the 64-bit range is undefined, so values from 2^63 outward are
  // replaced by the type's limits.
  if (f >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

}  // namespace

std::optional<AffineCellGrid> AffineCellGrid::make(double x0, double x1, std::uint64_t n) noexcept {
  // Only powers of two from 8 to 65536 pass, so scaling by n changes just the exponent and adds no
  // rounding.
  if (n < 8 || n > 65536 || (n & (n - 1)) != 0) return std::nullopt;
  const double cells = static_cast<double>(n);
  const double d = cells * x0;
  const double e = cells * x1;
  if (!std::isfinite(d) || !std::isfinite(e) || !(d >= 0.0) || !(d <= cells) ||
      !(std::abs(e) <= 128.0)) {
    return std::nullopt;
  }
  AffineCellGrid grid;
  grid.d = d;
  grid.e = e;
  if (e == 0.0) {
    grid.first = saturated_floor(d);
    return grid;
  }
  const Enclosure end = d == 0.0 ? Enclosure{e, e} : Enclosure::add({d, d}, {e, e});
  if (!finite(end) || end.lower < -129.0 || end.upper > cells + 129.0) return std::nullopt;
  grid.direction = e > 0.0 ? 1 : -1;
  grid.first = saturated_floor(d);
  // A path going down from an exact border starts in the cell below: d = 5 and e = -2 give first =
  // 4, since cell 5 would be a piece of zero width.
  if (e < 0.0 && std::floor(d) == d) grid.first -= 1;
  // The outer bound in the direction of travel is used, so a cell the path might just reach is
  // counted. With d = 2.5 and e = 1 the cells are 2 and 3, and count is 2.
  const std::int64_t last = saturated_floor(e > 0.0 ? end.upper : end.lower);
  const std::int64_t crossed = (last - grid.first) * grid.direction;  // both within a few 65536
  if (crossed < 0 || crossed >= 128) return std::nullopt;
  grid.count = static_cast<std::uint64_t>(crossed) + 1;
  return grid;
}

std::optional<Enclosure> AffineCellGrid::cell_enclosure(double x0, double x1, double a, double b,
                                                        std::uint64_t c) noexcept {
  const Enclosure p0 = Enclosure::point(x0);
  const Enclosure p1 = Enclosure::point(x1);
  const Enclosure range{a, b};
  const Enclosure q =
      p1.is_exact_zero() || range.is_exact_zero() ? Enclosure{0.0, 0.0} : Enclosure::mul(p1, range);
  Enclosure s = Enclosure::sparse_add(p0, q);
  if (c != 0) s = Enclosure::sub(s, Enclosure::point(static_cast<double>(c)));
  if (!finite(s)) return std::nullopt;
  return Enclosure::clamp_to(s, {0.0, 1.0});
}

std::optional<Enclosure> AffineCellGrid::local(std::int64_t t, Enclosure s) const noexcept {
  Enclosure x =
      Enclosure::sparse_add(Enclosure::point(d), Enclosure::sparse_mul(Enclosure::point(e), s));
  if (t != 0) x = Enclosure::sub(x, Enclosure::point(static_cast<double>(t)));
  if (!finite(x)) return std::nullopt;
  // Bounds of s at a border can put the position slightly outside the cell, so it is cut back to
  // [0, 1].
  return Enclosure::clamp_to(x, {0.0, 1.0});
}

}  // namespace synth
