/*
 * Evaluates a table-cell polynomial along a panel's phase series, multiplies it by a composed
 * weight and integrates the product against the eight degree-7 Bernstein functions, all in
 * interval arithmetic. The phase powers and the basis table are built first and joined in a
 * ReaderPolynomialView. ReaderCell::expand prepares the cell, scale and weight, and
 * solve_amplitude then combines that expansion with a view of the same geometry. The view points
 * into the caller's scratch, so the scratch must outlive it unchanged. truncation_bound separately
 * bounds what is lost by stopping at degree 24, with a fast Cauchy route and a slower composed
 * fallback.
 */
#include <bit>
#include <cmath>

#include "dsp/cauchy/bounds.h"
#include "dsp/enclosure/packed.h"
#include "dsp/invariant.h"
#include "dsp/periodic/bernstein_expansion.h"
#include "synth/phase_reconstruction/integration/reader_polynomial.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

bool rows_finite(std::span<const PowersRow> rows) noexcept {
  for (const PowersRow& row : rows) {
    for (const Enclosure& e : row) {
      if (!finite(e)) return false;
    }
  }
  return true;
}

// The processor query runs once, on the first call, and its answer is kept for the life of the
// process.
bool avx2() noexcept {
  static const bool has = dsp::processor_has_avx2();
  return has;
}

}  // namespace

// Row i, column n encloses the integral of u^n * B_i(start + length * u) * length for u in [0, 1].
// The Bernstein function is expanded around start, its k-th coefficient is scaled by length^k, and
// the row is the sum over k of that value times q[n + k]. A failed expansion or a non-finite entry
// gives nullopt.
std::optional<ReaderBasisTable> ReaderBasisTable::for_subpanel(double start,
                                                               double length) noexcept {
  const Enclosure s = Enclosure::point(length);
  // q[m] = s / (m + 1): the integral over the panel of t^m, in interval units.
  std::array<Enclosure, 31> q{};
  // The highest index read is n + k = 23 + 7 = 30, hence 31 entries. For length 0.5, q[0] = 0.5,
  // q[1] = 0.25 and q[3] = 0.125.
  for (std::size_t m = 0; m < q.size(); ++m) {
    q[m] = s.is_exact_zero() ? Enclosure{0.0, 0.0}
                             : Enclosure::div(s, Enclosure::point(static_cast<double>(m + 1)));
  }
  std::array<std::array<Enclosure, 8>, 8> scaled{};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto beta = dsp::bernstein_basis_expansion(i, start, start);
    if (!beta) return std::nullopt;
    Enclosure power{1.0, 1.0};
    for (std::size_t k = 0; k < 8; ++k) {
      // power holds length^k. It starts at one, so a zero length still keeps the k = 0 term.
      if (k > 0) power = s.is_exact_zero() ? Enclosure{0.0, 0.0} : Enclosure::mul(power, s);
      scaled[i][k] = Enclosure::sparse_mul((*beta)[k], power);
    }
  }
  ReaderBasisTable table;
  for (std::size_t i = 0; i < 8; ++i) {
    table.rows[i] = interval_convolution_row(scaled, i, {0.0, 0.0}, q);
  }
  if (!rows_finite(table.rows)) return std::nullopt;
  return table;
}

// The returned pointer leads either into the geometry's shared whole-interval cell or into
// storage. In the second case it dies with storage and is overwritten by the next call that uses
// the same storage.
std::optional<const ReaderBasisTable*> choose_basis_table(
    const PanelReadGeometry& geometry, std::optional<ReaderBasisTable>& storage) noexcept {
  // The bit comparison accepts +0.0 and refuses -0.0, which compares equal to zero but has its
  // sign bit set. Such a panel takes the storage route.
  const bool whole = std::bit_cast<std::uint64_t>(geometry.begin) == 0 && geometry.end == 1.0;
  if (whole && geometry.whole_interval_basis != nullptr) {
    const std::optional<ReaderBasisTable>& cell = geometry.whole_interval_basis->get_or_fill(
        [&] { return ReaderBasisTable::for_subpanel(geometry.start, geometry.length); });
    if (!cell) return std::nullopt;
    return &*cell;
  }
  storage = ReaderBasisTable::for_subpanel(geometry.start, geometry.length);
  if (!storage) return std::nullopt;
  return &*storage;
}

// Fills scratch.powers with powers of the phase without its constant term, then checks both tables
// for infinities and NaN before handing out the view.
std::optional<ReaderPolynomialView> reader_polynomial_basis_view(
    const PanelReadGeometry& geometry, ReaderViewScratch& scratch) noexcept {
  displacement_powers(geometry.phase, geometry.vector_kernels, scratch.powers);
  const auto basis = choose_basis_table(geometry, scratch.basis);
  if (!basis) return std::nullopt;
  if (!rows_finite(scratch.powers) || !rows_finite((*basis)->rows)) return std::nullopt;
  return ReaderPolynomialView{&geometry, scratch.powers.data(), *basis};
}

// Unlike reader_polynomial_basis_view, this passes non-finite phase powers on in the view, so a
// consumer has to test its own results, as solve_amplitude does with its lanes.
std::optional<ReaderPolynomialView> reader_polynomial_tables(const PanelReadGeometry& geometry,
                                                             ReaderFullScratch& scratch) noexcept {
  displacement_powers(geometry.phase, geometry.vector_kernels, scratch.powers);
  const auto basis = choose_basis_table(geometry, scratch.basis);
  if (!basis) return std::nullopt;
  return ReaderPolynomialView{&geometry, scratch.powers.data(), *basis};
}

Channels basis_reduction(bool use_vector_kernels, const Series24& lanes,
                         const ReaderBasisTable& basis) noexcept {
  return project_series(use_vector_kernels, lanes, basis.rows);
}

// Multiplies one to three slices of 20 coefficients into one series, dropping terms above degree
// 24. A single slice is just copied, which leaves coefficients 20 to 24 at zero.
std::optional<Series25> compose_component_weight(const ComponentWeight& weight) noexcept {
  if (weight.count < 1 || weight.count > 3) return std::nullopt;
  Series25 acc{};
  for (std::size_t k = 0; k < 20; ++k) acc[k] = weight.slices[0][k];
  for (std::uint32_t f = 1; f < weight.count; ++f) {
    Series25 next{};
    for (std::size_t j = 0; j < 25; ++j) {
      if (acc[j].is_exact_zero()) continue;
      // The second limit does the truncation: for j = 10, k stops at 14, because 10 + 14 = 24 is
      // the last degree kept.
      for (std::size_t k = 0; k < 20 && j + k < 25; ++k) {
        zero_skipping_accumulate(next[j + k], zero_skipping_product(acc[j], weight.slices[f][k]));
      }
    }
    acc = next;
  }
  for (const Enclosure& e : acc) {
    if (!finite(e)) return std::nullopt;
  }
  return acc;
}

// Moves the phase into the coordinates of one table cell. The constant term becomes the position
// u0 inside the cell and the higher terms become the displacement, both scaled by the table size.
// The result keeps a pointer to geometry, which must therefore outlive it at the same address.
std::optional<ReaderCellExpansion> ReaderCell::expand(const PanelReadGeometry& geometry,
                                                      const dsp::CellPolynomial& cell,
                                                      std::uint64_t table_size,
                                                      std::int64_t cell_index,
                                                      const ComponentWeight& weight) noexcept {
  // Clearing the lowest set bit leaves zero just for a power of two: 1024 & 1023 is 0, while 1536
  // & 1535 is 1024 and is refused.
  if (table_size == 0 || (table_size & (table_size - 1)) != 0) return std::nullopt;
  const double u = static_cast<double>(table_size);
  if (static_cast<std::uint64_t>(u) != table_size) return std::nullopt;
  ReaderCellExpansion x;
  x.geometry = &geometry;
  x.cell = cell;
  x.scale = {u, u};
  // With 1024 entries, phase[0] = 0.25048828125 and cell_index = 256, this is 256.5 - 256 = 0.5,
  // the middle of the cell.
  const Enclosure start = Enclosure::sub(Enclosure::mul(geometry.phase[0], x.scale),
                                         Enclosure::point(static_cast<double>(cell_index)));
  if (!finite(start)) return std::nullopt;
  // Rounding or a wide phase can push the enclosure past the cell's edges, while the cell
  // polynomial is used on [0, 1] alone.
  x.u0 = Enclosure::clamp_to(start, {0.0, 1.0});
  for (std::size_t k = 1; k < 20; ++k) {
    x.displacement[k] = geometry.phase[k].is_exact_zero() ? Enclosure{0.0, 0.0}
                                                          : Enclosure::mul(x.scale, geometry.phase[k]);
    if (!finite(x.displacement[k])) return std::nullopt;
  }
  const auto composed = compose_component_weight(weight);
  if (!composed) return std::nullopt;
  x.weight = *composed;
  x.factors = weight;
  return x;
}

// Shifts the cell polynomial to u0, sums its coefficients times powers of the scaled displacement,
// multiplies by the weight and projects onto the channels. The Taylor tail is then added as a
// symmetric error. An early return does not set ok, so channels count only when ok is true.
ComponentSolve ReaderCell::solve_amplitude(const PanelReadGeometry& geometry,
                                           const ReaderCellExpansion& expansion,
                                           const ReaderPolynomialView& view,
                                           dsp::TailPowerCache* cache) noexcept {
  ComponentSolve out;
  // Geometries are compared by address, so a copy with equal values is refused.
  if (expansion.geometry != &geometry || view.geometry != &geometry) return out;
  const auto c = dsp::cell_taylor_shift(expansion.cell, expansion.u0);
  if (!c) return out;
  const double rho = std::fmax(Enclosure::magnitude(geometry.magnitudes[0]),
                               Enclosure::magnitude(geometry.magnitudes[1]));
  const dsp::CellTaylorBound tail = dsp::cell_taylor_bound(
      *c, expansion.displacement,
      std::span<const dsp::TaylorFactor>(expansion.factors.slices.data(), expansion.factors.count),
      rho, cache);
  // Recorded before the bound is tested, so that a failed attempt still reports its work.
  out.evaluations = tail.radii_tried;
  if (!tail.bound) return out;
  const double l = *tail.bound;

  Series24 lanes{};
  Enclosure power{1.0, 1.0};
  for (std::size_t m = 0; m < 8; ++m) {
    if (m > 0) {
      if (expansion.scale.is_exact_zero()) break;
      power = Enclosure::mul(power, expansion.scale);
    }
    // view.powers[m] holds powers of the unscaled displacement, so scale^m is moved into the
    // coefficient here.
    const Enclosure coefficient = Enclosure::sparse_mul((*c)[m], power);
    if (coefficient.is_exact_zero()) continue;
    dsp::packed_enclosure_eval(geometry.vector_kernels && avx2(), coefficient, view.powers[m],
                               lanes);
  }
  for (const Enclosure& e : lanes) {
    if (!finite(e)) return out;
  }
  const Series24 product = multiply_series(geometry.vector_kernels, expansion.weight, lanes);
  out.channels = basis_reduction(geometry.vector_kernels, product, *view.basis);

  for (std::size_t j = 0; j < 8; ++j) {
    double e = 0.0;
    if (l != 0.0 && !geometry.weights[j].is_exact_zero()) {
      // The tail is at most l in magnitude, so its integral against channel j is at most
      // weights[j] * l, taken at the upper end.
      e = Enclosure::mul(geometry.weights[j], {l, l}).upper;
    }
    if (!std::isfinite(e) || e < 0.0) return out;
    out.channels[j] = Enclosure::add(out.channels[j], {-e, e});
  }
  out.ok = true;
  for (const Enclosure& e : out.channels) out.ok = out.ok && finite(e);
  return out;
}

}  // namespace synth

namespace synth {

// Tries a Cauchy tail bound on the factors first and returns it if certified. Otherwise it
// composes the weight and a majorant of the control polynomial and takes the degree-24 bound from
// them.
TruncationBound ReaderCell::truncation_bound(const PanelReadGeometry& geometry,
                                             const ReaderControlRecord& control,
                                             const ReaderChannelSlices& view,
                                             const ComponentWeight& entry, std::uint32_t modes,
                                             dsp::CauchyPhasePlan* context,
                                             dsp::TailPowerCache* cache) noexcept {
  const auto larger = [](double a, double b) { return a > b || b != b ? a : b; };
  const double rho = larger(Enclosure::magnitude(geometry.magnitudes[0]),
                            Enclosure::magnitude(geometry.magnitudes[1]));
  if (view.count > 3) dsp::invariant_failure("a channel view of more than three slices");

  std::array<std::span<const Enclosure>, 3> slices{};
  for (std::uint32_t i = 0; i < view.count; ++i) slices[i] = view.slices[i];
  // Only the slices present: the Cauchy entries refuse an empty factor, so a view without
  // slices goes to the slow route.
  const dsp::CauchyFactors factors(slices.data(), view.count);
  dsp::CauchyTailBound fast;
  // The power cache takes precedence over the phase plan when both are given. With neither, the
  // bound is computed directly.
  if (cache != nullptr) {
    fast = dsp::cauchy_tail_bound_powers(geometry.phase, factors, control.scale, control.harmonic,
                                         rho, 24, *cache);
  } else if (context != nullptr) {
    fast = dsp::cauchy_tail_bound_cached(*context, factors, control.scale, control.harmonic, rho,
                                         24, nullptr);
  } else {
    fast = dsp::cauchy_tail_bound(geometry.phase, factors, control.scale, control.harmonic, rho, 24);
  }
  if (fast.certified) return truncation_answer(fast.bound);

  // The composed weight, checked: one to three slices and the modes it was made with.
  if (modes >= 3 || entry.count < 1 || entry.count > 3) return {};
  const auto s = compose_component_weight(entry);
  if (!s) return {};
  std::array<Enclosure, 20> majorant{};
  for (std::size_t k = 1; k < 20; ++k) {
    const Enclosure& e = geometry.phase[k];
    // The majorant needs the largest absolute value of the coefficient: [-3, 2] becomes [3, 3].
    // Entry 0 stays zero because the loop starts at 1, and a NaN end widens to the whole line
    // instead of being lost in fmax.
    const double m = std::fmax(std::fabs(e.lower), std::fabs(e.upper));
    majorant[k] = std::isnan(e.lower) || std::isnan(e.upper) ? Enclosure::whole()
                                                             : Enclosure{m, m};
  }
  const Series25 v = compose_series(control.polynomial, majorant);
  return truncation_tail_bound(*s, v, rho);
}

}  // namespace synth
