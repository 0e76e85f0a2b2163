/*
 * Decides whether a phase range reads a single table cell, turns control errors into channel
 * widening, and bounds series truncation. Upper ends of interval results are used throughout, so
 * rounding enlarges an error and does not hide it. truncation_tail_bound passes its value through
 * truncation_answer, which decides whether the number counts as a bound.
 */
#include "synth/phase_reconstruction/integration/reader_cells.h"

#include <bit>
#include <cmath>
#include <limits>

#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

// The result takes the sign out of the remainder: -7 with modulus 4 gives -3 in C++ and is moved
// to 1.
std::int64_t euclid_remainder(std::int64_t n, std::int64_t m) noexcept {
  if (m == 0 || (n == INT64_MIN && m == -1)) dsp::invariant_failure("a remainder by 0 or overflow");
  std::int64_t r = n % m;
  if (r < 0) r += m < 0 ? -m : m;
  return r;
}

// Returns the cell when the scaled range lies strictly inside it. For size 8, [0.26, 0.37] reads
// about [2.08, 2.96] and gives cell 2, while [0.25, 0.37] touches the edge at 2 and is refused.
std::optional<std::int64_t> strict_reader_cell(std::uint64_t size, double x_lo,
                                               double x_hi) noexcept {
  if (size == 0 || !std::has_single_bit(size)) return std::nullopt;
  const double n = static_cast<double>(size);
  if (static_cast<std::uint64_t>(n) != size) return std::nullopt;
  const Enclosure read = Enclosure::mul({x_lo, x_hi}, {n, n});
  if (!std::isfinite(read.lower) || !std::isfinite(read.upper)) {
    return std::nullopt;
  }
  const double cell = std::floor(read.lower);
  // Up to this size cell + 1.0 is exact, which the edge test below relies on.
  if (std::fabs(cell) > 4503599627370495.0) return std::nullopt;
  if (std::floor(read.upper) != cell) return std::nullopt;
  if (!(read.lower > cell) || !(read.upper < cell + 1.0)) return std::nullopt;
  return static_cast<std::int64_t>(cell);
}

// Computes b plus the largest magnitude in [c, d] times the quadrature bound, rounded up. For b =
// 0.1, [c, d] = [-3, 2] and a bound of 0.01, the result is about 0.13.
std::optional<double> reader_control_radius(double b, double c, double d,
                                            double quadrature_bound) noexcept {
  if (!std::isfinite(c) || !std::isfinite(d) || !std::isfinite(b) || b < 0.0) return std::nullopt;
  if (!std::isfinite(quadrature_bound) || quadrature_bound < 0.0) return std::nullopt;
  Enclosure m{c, d};
  if (c >= 0.0) {
    m = {c, d};
  } else if (d <= 0.0) {
    m = {-d, -c};
  } else {
    m = {0.0, -c > d ? -c : d};
  }
  const Enclosure q = Enclosure::point(quadrature_bound);
  const Enclosure p =
      m.is_exact_zero() || q.is_exact_zero() ? Enclosure{0.0, 0.0} : Enclosure::mul(m, q);
  const Enclosure r =
      p.is_exact_zero() ? Enclosure::point(b) : Enclosure::add(Enclosure::point(b), p);
  if (!std::isfinite(r.upper) || r.upper < 0.0) return std::nullopt;
  return r.upper;
}

// On a false return the channels before the failing one are already widened.
bool widen_by_control_radius(Channels& channels, const Channels& weights, double r) noexcept {
  for (std::size_t j = 0; j < 8; ++j) {
    if (r == 0.0) {
      channels[j] = Enclosure::add(channels[j], {-0.0, 0.0});
      continue;
    }
    const double g = weights[j].is_exact_zero() ? 0.0 : Enclosure::mul(weights[j], {r, r}).upper;
    if (!std::isfinite(g) || g < 0.0) return false;
    channels[j] = Enclosure::add(channels[j], {-g, g});
  }
  return true;
}

bool channels_within_tolerance(const Channels& channels,
                               const std::array<double, 8>& tolerances) noexcept {
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (std::size_t j = 0; j < 8; ++j) {
    const Enclosure& c = channels[j];
    if (!std::isfinite(c.lower) || !(c.upper <= kLargest)) return false;
    // Halving before adding keeps two large ends from overflowing. The radius is the larger
    // distance from this midpoint, since rounding can put it off centre.
    const Enclosure mid = Enclosure::point(c.upper * 0.5 + c.lower * 0.5);
    const double below = Enclosure::sub(mid, Enclosure::point(c.lower)).upper;
    const double above = Enclosure::sub(Enclosure::point(c.upper), mid).upper;
    const double radius = below > above ? below : above;
    if (!(tolerances[j] >= radius)) return false;
  }
  return true;
}

}  // namespace synth

namespace synth {

// A negative or NaN value is not accepted as a bound, though its magnitude is still returned: -2
// gives false and 2.
TruncationBound truncation_answer(double value) noexcept {
  const double bound = std::fabs(value);
  return {value == 0.0 || (std::isfinite(value) && value > 0.0), bound};
}

TruncationBound truncation_tail_bound(const std::array<Enclosure, 25>& s,
                                      const std::array<Enclosure, 25>& v, double rho) noexcept {
  Enclosure m{0.0, 0.0};
  for (std::size_t k = 0; k < 25; ++k) {
    const Enclosure& e = s[k];
    Enclosure a;
    if (e.lower != e.lower || e.upper != e.upper) {
      a = Enclosure::whole();
    } else if (e.lower >= 0.0) {
      a = e;
    } else if (e.upper <= 0.0) {
      a = {-e.upper, -e.lower};
    } else {
      a = {0.0, -e.lower > e.upper ? -e.lower : e.upper};
    }
    if (a.is_exact_zero() || v[24 - k].is_exact_zero()) continue;
    const Enclosure p = Enclosure::mul(a, v[24 - k]);
    m = m.is_exact_zero() ? p : (p.is_exact_zero() ? m : Enclosure::add(m, p));
  }
  const Enclosure r = Enclosure::point(rho);
  Enclosure power{1.0, 1.0};
  for (int i = 0; i < 24 && !power.is_exact_zero(); ++i) {
    power = r.is_exact_zero() ? Enclosure{0.0, 0.0} : Enclosure::mul(power, r);
  }
  const double value =
      m.is_exact_zero() || power.is_exact_zero() ? 0.0 : Enclosure::mul(m, power).upper;
  return truncation_answer(value);
}

}  // namespace synth
