#include <cmath>
#include <optional>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/affine/cell_grid.h"
#include "synth/phase_reconstruction/integration/affine/reader_cells.h"
#include "synth/wavetable/mixture.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

Enclosure point_or_whole(double v) noexcept {
  return Enclosure::point(v);
}

// The readers of a carrier: each component's cells, tree and value range, weighted by
// level x laws, with the largest slope bound of their series and whether any weight is
// not an exact zero.
struct Readers {
  std::array<AffineReaderSlot, 4> slots{};
  double slope_bound = 0.0;
  bool active = false;
};

// False when a component has no cells or its weight is not finite. [audio thread]
bool gather_readers(const MixtureRatePlan& plan, const AffineCarrier& carrier,
                    const MixtureClassification& classification, Readers& readers) noexcept {
  const WavetableMixture& mixture = *plan.mixture();
  const Enclosure s = point_or_whole(carrier.level);
  for (std::uint32_t i = 0; i < classification.count; ++i) {
    const MixtureTerm& term = classification.components[i];
    const auto cells = plan.frame_cells(term.level, term.frame);
    if (!cells) return false;
    const Enclosure weight = Enclosure::sparse_mul(Enclosure::sparse_mul(s, term.frame_law.offset),
                                                   term.level_law.offset);
    if (!finite(weight)) return false;
    AffineReaderSlot& slot = readers.slots[i];
    slot.cells = *cells;
    slot.weight = weight;
    const auto& trees = mixture.trees();
    if (term.level < trees.size() && term.frame < trees[term.level].size())
      slot.tree = &trees[term.level][term.frame];
    const auto& ranges = mixture.ranges().ranges;
    if (term.level < ranges.size() && term.frame < ranges[term.level].size())
      slot.estimate = ranges[term.level][term.frame];
    const auto& items = mixture.items().levels;
    if (term.level < items.size() && term.frame < items[term.level].items.size()) {
      const double d1 = items[term.level].items[term.frame].series.derivative_bounds()[1];
      readers.slope_bound = d1 > readers.slope_bound || d1 != d1 ? d1 : readers.slope_bound;
    }
    readers.active = readers.active || !weight.is_exact_zero();
  }
  return true;
}

// Interval i's affine step and the widening F its moments take.
struct IntervalStep {
  AffineStep step;
  double widening = 0.0;
};

// None when the start phase or the widening is not finite or the widening passes the step
// limit. [audio thread]
std::optional<IntervalStep> interval_step(const AffineCarrier& carrier, double quadrature_bound,
                                          double slope_bound, double additive, std::uint64_t i,
                                          double step_limit) noexcept {
  const Enclosure advance_turns = Enclosure::point(carrier.slope / 32.0);
  // The interval's start phase, wrapped into [0, 1), and its radius.
  const Enclosure start = Enclosure::add(
      carrier.phase, Enclosure::mul(Enclosure::point(static_cast<double>(i)), advance_turns));
  if (!finite(start)) return std::nullopt;
  const double mid = start.upper * 0.5 + start.lower * 0.5;
  const double radius =
      std::fmax(Enclosure::sub(Enclosure::point(mid), Enclosure::point(start.lower)).upper,
                Enclosure::sub(Enclosure::point(start.upper), Enclosure::point(mid)).upper);
  const AffineStep step{mid - std::floor(mid), carrier.slope / 32.0};

  // F = 1/8 (a + |s| (kappa + lambda rho)).
  const Enclosure x = Enclosure::sparse_add(
      point_or_whole(quadrature_bound),
      Enclosure::sparse_mul(point_or_whole(slope_bound), point_or_whole(radius)));
  const Enclosure abs_s = std::isnan(carrier.level) ? Enclosure{0.0, Enclosure::kInfinity}
                                                    : Enclosure::point(std::fabs(carrier.level));
  const Enclosure z =
      Enclosure::sparse_add(point_or_whole(additive), Enclosure::sparse_mul(abs_s, x));
  const double f = z.is_exact_zero() ? 0.0 : Enclosure::mul({0.125, 0.125}, z).upper;
  if (!std::isfinite(f) || f < 0.0 || !(f <= step_limit)) return std::nullopt;
  return IntervalStep{step, f};
}

// Adds the readers' cells under the step to `walked`; false when a grid cannot be made
// or the walk passes the cell budget. [audio thread]
bool within_cell_budget(const std::array<AffineReaderSlot, 4>& slots, const AffineStep& step,
                        std::uint64_t& walked) noexcept {
  for (const AffineReaderSlot& slot : slots) {
    if (slot.cells.empty() || slot.weight.is_exact_zero()) continue;
    const auto grid = AffineCellGrid::make(step.start, step.advance, slot.cells.size());
    if (!grid) return false;
    walked += grid->count;
    if (walked > kReaderCellBudget) return false;
  }
  return true;
}

// The moments widened by F into `widened`; false when a channel is not finite or its
// radius passes the step limit. [audio thread]
bool widen_within_limit(const Channels& c, double f, double step_limit,
                        Channels& widened) noexcept {
  for (std::size_t j = 0; j < 8; ++j) {
    widened[j] = Enclosure::add(c[j], {-f, f});
    if (!finite(widened[j])) return false;
  }
  const std::array<double, 8> radii = channel_radii(widened);
  for (double r : radii) {
    if (!std::isfinite(r) || !(r <= step_limit)) return false;
  }
  return true;
}

}  // namespace

ReaderOutcome AffineReaderCells::build(const AffineCarrier& carrier,
                                       const MixtureClassification& classification,
                                       std::uint64_t first, std::uint64_t end, double additive,
                                       PhaseMixtureWork& work) noexcept {
  auto fail = [&](std::uint64_t interval) {
    return PhaseMixtureIntegrationError{PhaseMixtureFailure::WorkBudgetExceeded, interval, 0.0, 1.0,
                                        work};
  };
  if (work.reader_affine_attempts == UINT32_MAX) return fail(first);
  work.reader_affine_attempts += 1;
  if (classification.count > 4) dsp::invariant_failure("a carrier of more than four readers");
  if (end > 32 || first > end) return ReaderDeclined{};

  Readers readers;
  if (!gather_readers(plan_, carrier, classification, readers)) return ReaderDeclined{};
  const double quadrature_bound = plan_.mixture()->quadrature_bound();
  MixtureBlockResult block;
  std::uint64_t walked = 0;
  for (std::uint64_t i = first; i < end; ++i) {
    const std::optional<IntervalStep> at =
        interval_step(carrier, quadrature_bound, readers.slope_bound, additive, i, step_limit_);
    if (!at) return ReaderDeclined{};
    if (!within_cell_budget(readers.slots, at->step, walked)) return ReaderDeclined{};

    // Moments: the tree route first, the cell-by-cell route when it does not accept.
    const std::uint32_t blocks = work.reader_moment_blocks;
    auto moments = read_affine_moments(tables_, readers.slots, at->step, i, packed_, true, work);
    if (!moments) return moments.error();
    std::optional<Channels> channels = *moments;
    Channels widened{};
    const bool done = channels && widen_within_limit(*channels, at->widening, step_limit_, widened);
    if (!done) {
      if (work.reader_moment_blocks != blocks) {
        if (work.reader_moment_fallbacks == UINT32_MAX) return fail(i);
        work.reader_moment_fallbacks += 1;
      } else if (!readers.active) {
        return ReaderDeclined{};
      }
      moments = read_affine_moments(tables_, readers.slots, at->step, i, packed_, false, work);
      if (!moments) return moments.error();
      channels = *moments;
      if (!channels || !widen_within_limit(*channels, at->widening, step_limit_, widened))
        return ReaderDeclined{};
    }
    block.intervals[i] = MixtureIntervalResult::of(widened, 1);
    for (double m : block.intervals[i].midpoints) {
      if (!std::isfinite(m)) return ReaderDeclined{};
    }
  }

  const std::uint64_t span = end - first;
  if (std::uint64_t{work.affine_admitted_intervals} + span > UINT32_MAX ||
      std::uint64_t{work.reader_affine_admitted_intervals} + span > UINT32_MAX) {
    return fail(first);
  }
  work.affine_admitted_intervals += static_cast<std::uint32_t>(span);
  work.reader_affine_admitted_intervals += static_cast<std::uint32_t>(span);
  block.candidate_panels = work.candidate_panels;
  return block;
}

}  // namespace synth
