/*
 * Bounds a twenty-point trajectory on the interval between nodes 9 and 10, both as ranges and as
 * Taylor coefficients about the midpoint. Preparation checks the samples, encloses the Lagrange
 * interpolant of each column and tracks how far rounded arithmetic may stray from it. The Taylor
 * rows are then derived from the prepared record, using a table of basis polynomials built once.
 * Constant columns and a linear phase take exact short cuts in both steps, which avoids needless
 * interval widening.
 */
#include "synth/phase_reconstruction/trajectory.h"

#include <cmath>
#include <numbers>

#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

namespace {

// The unit roundoff, 2^-53, bounds the relative error of one rounded operation, and kTiny, the
// smallest positive double, covers results that underflow.
constexpr double kUnitRoundoff = 1.1102230246251565e-16;
constexpr double kTiny = 4.9406564584124654e-324;

// Rounded-up scalar steps: each result is the upper bound of the enclosure operation.
double up_add(double a, double b) noexcept {
  return Enclosure::add(Enclosure::point(a), Enclosure::point(b)).upper;
}
double up_mul(double a, double b) noexcept {
  return Enclosure::mul(Enclosure::point(a), Enclosure::point(b)).upper;
}
double up_div(double a, double b) noexcept {
  return Enclosure::div(Enclosure::point(a), Enclosure::point(b)).upper;
}
// Largest absolute value in the enclosure. NaN becomes infinity, so it grows the error bound and
// is rejected at the end instead of vanishing in a comparison.
double mag(Enclosure e) noexcept {
  if (e.lower != e.lower || e.upper != e.upper) return Enclosure::kInfinity;
  const double a = std::fabs(e.lower);
  const double b = std::fabs(e.upper);
  return a > b ? a : b;
}
bool zero(Enclosure e) noexcept {
  return e.lower == 0.0 && e.upper == 0.0;
}
bool radius_ok(double r) noexcept {
  return r == 0.0 || (std::isfinite(r) && r > 0.0);
}

}  // namespace

bool CardinalTable::column_is_constant(const TrajectorySamples& table,
                                       std::size_t column) noexcept {
  if (column >= 5) dsp::invariant_failure("a trajectory column past 4");
  const double first = table[0][column];
  // NaN differs from itself, so a column that starts with NaN is never constant.
  if (first != first) return false;
  for (const auto& row : table) {
    if (row[column] != first) return false;
  }
  return true;
}

FixedMidpointBasis::FixedMidpointBasis(const std::array<Enclosure, 20>& row) noexcept : row_(row) {
  for (const Enclosure& e : row) {
    // The negated test also rejects NaN endpoints, for which every comparison is false.
    if (!(std::fabs(e.lower) < Enclosure::kInfinity && std::fabs(e.upper) < Enclosure::kInfinity &&
          e.lower <= e.upper)) {
      dsp::invariant_failure("fixed midpoint basis has finite ordered endpoints");
    }
  }
}

const std::array<std::array<Enclosure, 20>, 20>& midpoint_basis_table() {
  // Built on the first call and shared afterwards; entry [i][m] is the coefficient of u^m in the
  // basis polynomial of node i.
  static const std::array<std::array<Enclosure, 20>, 20> table = [] {
    std::array<std::array<Enclosure, 20>, 20> t{};
    for (int i = 0; i < 20; ++i) {
      // Product over k != i of (u + (1/2 - (k - 9))) / (i - k), one factor at a time.
      std::array<Enclosure, 20> p{};
      p[0] = {1.0, 1.0};
      int degree = 0;
      for (int k = 0; k < 20; ++k) {
        if (k == i) continue;
        // Node k sits at k - 9 and u is measured from 1/2. For i = 9 and k = 0 the factor is (u +
        // 9.5) / 9, which is 1 at u = -0.5, the place of node 9.
        const Enclosure c = Enclosure::point(0.5 - static_cast<double>(k - 9));
        const Enclosure inv = Enclosure::point(static_cast<double>(i - k));
        std::array<Enclosure, 20> q{};
        for (int m = 0; m <= degree; ++m) {
          // Multiplying by (u + c) sends each coefficient to the next power and also leaves c
          // times it at its own power.
          q[m + 1] = Enclosure::sparse_add(q[m + 1], p[m]);
          q[m] = Enclosure::sparse_add(q[m], Enclosure::sparse_mul(p[m], c));
        }
        ++degree;
        for (int m = 0; m <= degree; ++m) p[m] = Enclosure::div(q[m], inv);
      }
      t[i] = p;
    }
    return t;
  }();
  return table;
}

// Returns nothing for non-finite samples, slope or error bounds. The result points at the record,
// which must therefore outlive it.
std::optional<PreparedTrajectory> prepare_trajectory(const PhaseTrajectory& record) noexcept {
  const TrajectorySamples& s = record.samples;
  for (const auto& row : s) {
    for (double v : row) {
      if (!std::isfinite(v)) return std::nullopt;
    }
  }
  if (record.linear_phase && !std::isfinite(record.slope)) return std::nullopt;
  PreparedTrajectory out;
  out.record = &record;
  for (std::size_t k = 0; k < 5; ++k) out.constant[k] = CardinalTable::column_is_constant(s, k);

  std::array<Enclosure, 20> w{};
  std::array<double, 20> e{};
  // A linear phase is handled without weights, so column 0 need not be constant for the weights to
  // be skipped.
  const bool all_constant = out.constant[1] && out.constant[2] && out.constant[3] &&
                            out.constant[4] && (record.linear_phase || out.constant[0]);
  if (!all_constant) {
    // w[j] encloses the Lagrange weight of node j for positions in [0, 1], and e[j] bounds the
    // rounding error of evaluating that weight in doubles.
    for (int j = 0; j < 20; ++j) {
      Enclosure wj{1.0, 1.0};
      double ej = 0.0;
      for (int k = 0; k < 20; ++k) {
        if (k == j) continue;
        const double gap = std::fabs(static_cast<double>(j - k));
        // The position minus node k: [0, 1] for k = 9 and [-1, 0] for k = 10.
        const Enclosure S =
            Enclosure::sub({0.0, 1.0}, Enclosure::point(static_cast<double>(k - 9)));
        const Enclosure F = Enclosure::div(S, Enclosure::point(static_cast<double>(j - k)));
        const double ms = mag(S);
        const double es = up_add(up_mul(kUnitRoundoff, ms), kTiny);
        const double ef = up_add(
            up_add(up_div(es, gap), up_mul(kUnitRoundoff, up_div(up_add(ms, es), gap))), kTiny);
        const double mw = mag(wj);
        const double mf = mag(F);
        // Error of a product of two inexact factors: each magnitude times the other's error, the
        // product of both errors, and the rounding of the multiplication itself. It needs the old
        // wj and ej, so both are updated last.
        double sum = up_mul(mw, ef);
        sum = up_add(sum, up_mul(mf, ej));
        sum = up_add(sum, up_mul(ej, ef));
        sum = up_add(sum, up_mul(kUnitRoundoff, up_mul(up_add(mw, ej), up_add(mf, ef))));
        ej = up_add(sum, kTiny);
        wj = Enclosure::mul(wj, F);
      }
      w[j] = wj;
      e[j] = ej;
    }
  }

  std::array<double, 5> err{};
  for (std::size_t k = 0; k < 5; ++k) {
    if (k == 0 && record.linear_phase) {
      const double slope = record.slope;
      // The line runs from 0 to the slope in either direction: a sample of 0.3 with slope -0.01
      // gives about [0.29, 0.3].
      const Enclosure line = Enclosure::round_outward(std::min(slope, 0.0), std::max(slope, 0.0));
      out.ranges[0] = Enclosure::add(Enclosure::point(s[9][0]), line);
      const double l = up_add(
          up_mul(kUnitRoundoff, mag(Enclosure::mul(Enclosure::point(slope), {0.0, 1.0}))), kTiny);
      err[0] = up_add(up_add(l, up_mul(kUnitRoundoff, up_add(mag(out.ranges[0]), l))), kTiny);
      continue;
    }
    // Equal samples interpolate to themselves, so the range is a single point and no error is
    // charged.
    if (out.constant[k]) {
      out.ranges[k] = Enclosure::point(s[0][k]);
      err[k] = 0.0;
      continue;
    }
    Enclosure r{0.0, 0.0};
    double ek = 0.0;
    for (std::size_t j = 0; j < 20; ++j) {
      const double v = s[j][k];
      const Enclosure product = Enclosure::mul(w[j], Enclosure::point(v));
      r = Enclosure::add(r, product);
      const double av = std::fabs(v);
      // The weight error scales with the sample; the next two lines add the rounding of the
      // product and of the running sum.
      const double term = up_mul(av, e[j]);
      ek = up_add(ek, term);
      ek = up_add(up_add(ek, up_mul(kUnitRoundoff, up_add(mag(product), term))), kTiny);
      ek = up_add(up_add(ek, up_mul(kUnitRoundoff, up_add(mag(r), ek))), kTiny);
    }
    out.ranges[k] = r;
    err[k] = ek;
  }

  // This is the rounded double itself, not an interval around the true value, so the bounds refer
  // to division by that double.
  const Enclosure two_pi{2.0 * std::numbers::pi, 2.0 * std::numbers::pi};
  const Enclosure z = Enclosure::add(out.ranges[0], Enclosure::div(out.ranges[1], two_pi));
  // Column 1 is in radians: its error is divided by two pi along with it, and the division and the
  // final addition each add a rounding term.
  const double v = up_add(up_add(up_div(err[1], 2.0 * std::numbers::pi),
                                 up_mul(kUnitRoundoff, up_div(up_add(mag(out.ranges[1]), err[1]),
                                                              2.0 * std::numbers::pi))),
                          kTiny);
  const double wsum = up_add(err[0], v);
  out.phase_error = up_add(up_add(wsum, up_mul(kUnitRoundoff, up_add(mag(z), wsum))), kTiny);
  out.error_4 = err[4];
  out.error_2 = err[2];
  out.error_3 = err[3];
  // One overflowed or NaN bound makes the whole preparation fail.
  if (!radius_ok(out.phase_error) || !radius_ok(out.error_4) || !radius_ok(out.error_2) ||
      !radius_ok(out.error_3)) {
    return std::nullopt;
  }
  return out;
}

// Gives coefficients in u, the position minus 1/2, and relies on the prepared record still being
// alive.
TrajectoryRows trajectory_taylor_rows(const PreparedTrajectory& prepared) noexcept {
  const PhaseTrajectory& record = *prepared.record;
  const TrajectorySamples& s = record.samples;
  std::array<std::array<Enclosure, 20>, 5> a{};
  std::array<bool, 5> seeded{};
  if (record.linear_phase) {
    const double half = 0.5 * record.slope;
    // Moving the origin to the midpoint adds half the slope: sample 0.3 and slope 0.01 give about
    // 0.305 + 0.01u.
    a[0][0] = Enclosure::add(Enclosure::point(s[9][0]), Enclosure::round_outward(half, half));
    a[0][1] = Enclosure::point(record.slope);
    seeded[0] = true;
  }
  for (std::size_t k = 0; k < 5; ++k) {
    // A column already seeded by the linear phase must be left alone, even if its samples happen
    // to be constant.
    if (seeded[k] || !prepared.constant[k]) continue;
    a[k][0] = Enclosure::point(s[0][k]);
    seeded[k] = true;
  }
  if (!(seeded[0] && seeded[1] && seeded[2] && seeded[3] && seeded[4])) {
    const auto& table = midpoint_basis_table();
    for (std::size_t i = 0; i < 20; ++i) {
      const FixedMidpointBasis basis(table[i]);
      for (std::size_t k = 0; k < 5; ++k) {
        if (seeded[k]) continue;
        // Differences from node 9 are interpolated and node 9 is added back below. The basis sums
        // to one, so the polynomial is the same, but the interval widths grow with the differences
        // and not with the full values.
        const Enclosure d = Enclosure::sub(Enclosure::point(s[i][k]), Enclosure::point(s[9][k]));
        for (std::size_t m = 0; m < 20; ++m) {
          a[k][m] = Enclosure::add(a[k][m], Enclosure::mul(basis.row()[m], d));
        }
      }
    }
    for (std::size_t k = 0; k < 5; ++k) {
      if (!seeded[k]) a[k][0] = Enclosure::add(a[k][0], Enclosure::point(s[9][k]));
    }
  }
  TrajectoryRows out;
  const Enclosure two_pi{2.0 * std::numbers::pi, 2.0 * std::numbers::pi};
  bool finite = true;
  for (std::size_t m = 0; m < 20; ++m) {
    // Exact zeros stay exact, so a constant channel adds nothing to the phase.
    const Enclosure turns = zero(a[1][m]) ? Enclosure{0.0, 0.0} : Enclosure::div(a[1][m], two_pi);
    // The output order is combined phase, then columns 4, 2 and 3.
    out.rows[m] = {Enclosure::sparse_add(a[0][m], turns), a[4][m], a[2][m], a[3][m]};
    for (const Enclosure& v : out.rows[m]) {
      finite = finite && std::isfinite(v.lower) && std::isfinite(v.upper);
    }
  }
  // The rows are returned even if a bound is not finite, so callers must test ok first.
  out.ok = finite;
  return out;
}

}  // namespace synth
