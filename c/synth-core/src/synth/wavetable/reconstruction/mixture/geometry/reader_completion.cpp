/*
 * Tries to bound the eight channels of one panel with polynomials and declines whenever a
 * precondition fails. The panel's phase series becomes one range, which selects a cell in each
 * component's table. Each cell is then expanded with the component's weight and solved, and the
 * results are summed. The control radius widens the sum once, and only a finite result within
 * tolerance is returned. Work counters are charged along the way, and a full counter ends the
 * attempt as a budget failure instead of a decline.
 */
#include "synth/wavetable/reader_completion.h"

#include <cmath>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/reader_cells.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// offset + slope x variable, coefficient by coefficient.
dsp::TaylorFactor law_series(const WeightLaw& law, LawAxis axis,
                             const PanelWeightSeries& series) noexcept {
  dsp::TaylorFactor out{};
  // With no axis or an exactly zero slope, coefficients 1 to 19 stay zero and the law is the
  // constant offset.
  if (axis != LawAxis::Absent && !law.slope.is_exact_zero()) {
    const dsp::TaylorFactor& x = axis == LawAxis::Position ? series.position : series.frequency;
    for (std::size_t k = 0; k < 20; ++k) out[k] = zero_skipping_product(law.slope, x[k]);
  }
  zero_skipping_accumulate(out[0], law.offset);
  return out;
}

// Saturating +1; true when the counter already held the largest value.
bool bump(std::uint32_t& counter) noexcept {
  if (counter == UINT32_MAX) return true;
  counter += 1;
  return false;
}

}  // namespace

ComponentWeight component_weight(const MixtureTerm& term,
                                 const PanelWeightSeries& series) noexcept {
  ComponentWeight w;
  // The amplitude and the two laws stay separate factors here; nothing is multiplied yet.
  w.slices[0] = series.amplitude;
  w.slices[1] = law_series(term.frame_law, term.frame_tag, series);
  w.slices[2] = law_series(term.level_law, term.level_tag, series);
  w.count = 3;
  return w;
}

Enclosure panel_phase_range(const PanelReadGeometry& geometry) noexcept {
  const Enclosure t{0.0, 1.0};
  Enclosure acc = geometry.phase[19];
  // Horner's scheme over all of t in [0, 1] encloses the phase but may overshoot: 1 + t - t² gives
  // [1, 2], while its true range is [1, 1.25].
  for (std::size_t k = 19; k-- > 0;) {
    acc = Enclosure::add(Enclosure::mul(acc, t), geometry.phase[k]);
  }
  return acc;
}

PanelCompletion reader_polynomial_completion(const MixtureRatePlan& plan,
                                             const PanelReadGeometry& geometry,
                                             std::span<const MixtureTerm> components,
                                             const PanelWeightSeries& series,
                                             const std::array<double, 8>& tolerances, double b,
                                             Enclosure cd, PhaseMixtureWork& work,
                                             dsp::TailPowerCache* cache) noexcept {
  // Charged before any check, so declined panels count as attempts too.
  if (bump(work.reader_polynomial_attempts)) return PhaseMixtureFailure::WorkBudgetExceeded;
  const Enclosure x = panel_phase_range(geometry);
  if (!finite(x) || !(geometry.begin <= geometry.end)) return PanelDeclined{};
  // The slots array below holds four entries, so a larger mixture would write past it.
  if (components.size() > 4) dsp::invariant_failure("a mixture of more than four components");
  if (!finite(cd) || !std::isfinite(b) || b < 0.0) return PanelDeclined{};

  struct Slot {
    std::int64_t cell = 0;
    std::span<const dsp::CellPolynomial> table;
  };
  std::array<Slot, 4> slots{};
  // Every component must find its cell before any is expanded, so a decline here costs no
  // component evaluation.
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto table = plan.frame_cells(components[i].level, components[i].frame);
    if (!table || table->empty()) return PanelDeclined{};
    const auto cell = strict_reader_cell(table->size(), x.lower, x.upper);
    if (!cell) return PanelDeclined{};
    slots[i] = {*cell, *table};
  }
  const auto r = reader_control_radius(b, cd.lower, cd.upper, plan.mixture()->quadrature_bound());
  if (!r) return PanelDeclined{};

  ReaderViewScratch scratch;
  const auto view = reader_polynomial_basis_view(geometry, scratch);
  if (!view) return PanelDeclined{};

  Channels channels{};
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto size = static_cast<std::int64_t>(slots[i].table.size());
    // The cell number may lie outside the table: cell -1 of 8 reads entry 7, where the % operator
    // would give -1. The expansion still receives the unwrapped number.
    const dsp::CellPolynomial& cell =
        slots[i].table[static_cast<std::size_t>(euclid_remainder(slots[i].cell, size))];
    const auto expansion = ReaderCell::expand(geometry, cell, slots[i].table.size(), slots[i].cell,
                                              component_weight(components[i], series));
    if (!expansion) return PanelDeclined{};
    if (bump(work.reader_polynomial_component_evaluations))
      return PhaseMixtureFailure::WorkBudgetExceeded;
    const ComponentSolve solve = ReaderCell::solve_amplitude(geometry, *expansion, *view, cache);
    // Unsigned addition wraps, which shows as a smaller sum: 4294967290 + 10 becomes 4. The
    // counter is then pinned at its maximum. Evaluations are charged even when the solve fails.
    const std::uint32_t before = work.reader_polynomial_radius_evaluations;
    work.reader_polynomial_radius_evaluations += solve.evaluations;
    if (work.reader_polynomial_radius_evaluations < before) {
      work.reader_polynomial_radius_evaluations = UINT32_MAX;
      return PhaseMixtureFailure::WorkBudgetExceeded;
    }
    if (!solve.ok) return PanelDeclined{};
    for (std::size_t j = 0; j < 8; ++j) channels[j] = Enclosure::add(channels[j], solve.channels[j]);
  }
  // Applied once to the whole sum, not per component, and before the tolerance test so that the
  // test sees the final widths.
  if (!widen_by_control_radius(channels, geometry.weights, *r)) return PanelDeclined{};
  for (const Enclosure& c : channels) {
    if (!finite(c)) return PanelDeclined{};
  }
  if (!channels_within_tolerance(channels, tolerances)) return PanelDeclined{};
  if (bump(work.reader_polynomial_admitted_panels)) return PhaseMixtureFailure::WorkBudgetExceeded;
  return channels;
}

}  // namespace synth
