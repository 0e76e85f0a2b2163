#include <cmath>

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

}  // namespace

ReaderOutcome AffineReaderCells::build(const AffineCarrier& carrier,
                                       const MixtureClassification& classification,
                                       std::uint64_t first, std::uint64_t end, double additive,
                                       PhaseMixtureWork& work) noexcept {
  auto fail = [&](std::uint64_t interval) {
    return PhaseMixtureIntegrationError{PhaseMixtureFailure::WorkBudgetExceeded, interval, 0.0,
                                        1.0, work};
  };
  if (work.reader_affine_attempts == UINT32_MAX) return fail(first);
  work.reader_affine_attempts += 1;
  if (classification.count > 4) dsp::invariant_failure("a carrier of more than four readers");
  if (end > 32 || first > end) return ReaderDeclined{};

  // Readers: each component's cells, tree and value range, weighted by level x laws.
  const WavetableMixture& mixture = *plan_.mixture();
  const Enclosure s = point_or_whole(carrier.level);
  std::array<AffineReaderSlot, 4> slots{};
  double slope_bound = 0.0;
  bool active = false;
  for (std::uint32_t i = 0; i < classification.count; ++i) {
    const MixtureTerm& term = classification.components[i];
    const auto cells = plan_.frame_cells(term.level, term.frame);
    if (!cells) return ReaderDeclined{};
    const Enclosure weight = Enclosure::sparse_mul(
        Enclosure::sparse_mul(s, term.frame_law.offset), term.level_law.offset);
    if (!finite(weight)) return ReaderDeclined{};
    AffineReaderSlot& slot = slots[i];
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
      slope_bound = d1 > slope_bound || d1 != d1 ? d1 : slope_bound;
    }
    active = active || !weight.is_exact_zero();
  }

  MixtureBlockResult block;
  std::uint64_t walked = 0;
  const Enclosure advance_turns = Enclosure::point(carrier.slope / 32.0);
  for (std::uint64_t i = first; i < end; ++i) {
    // The interval's start phase, wrapped into [0, 1), and its radius.
    const Enclosure start = Enclosure::add(
        carrier.phase, Enclosure::mul(Enclosure::point(static_cast<double>(i)), advance_turns));
    if (!finite(start)) return ReaderDeclined{};
    const double mid = start.upper * 0.5 + start.lower * 0.5;
    const double radius =
        std::fmax(Enclosure::sub(Enclosure::point(mid), Enclosure::point(start.lower)).upper,
                  Enclosure::sub(Enclosure::point(start.upper), Enclosure::point(mid)).upper);
    const AffineStep step{mid - std::floor(mid), carrier.slope / 32.0};

    // F = 1/8 (a + |s| (kappa + lambda rho)).
    const Enclosure x = Enclosure::sparse_add(
        point_or_whole(mixture.quadrature_bound()),
        Enclosure::sparse_mul(point_or_whole(slope_bound), point_or_whole(radius)));
    const Enclosure abs_s = std::isnan(carrier.level)
                                ? Enclosure{0.0, Enclosure::kInfinity}
                                : Enclosure::point(std::fabs(carrier.level));
    const Enclosure z =
        Enclosure::sparse_add(point_or_whole(additive), Enclosure::sparse_mul(abs_s, x));
    const double f = z.is_exact_zero() ? 0.0 : Enclosure::mul({0.125, 0.125}, z).upper;
    if (!std::isfinite(f) || f < 0.0 || !(f <= step_limit_)) return ReaderDeclined{};

    for (const AffineReaderSlot& slot : slots) {
      if (slot.cells.empty() || slot.weight.is_exact_zero()) continue;
      const auto grid = AffineCellGrid::make(step.start, step.advance, slot.cells.size());
      if (!grid) return ReaderDeclined{};
      walked += grid->count;
      if (walked > kReaderCellBudget) return ReaderDeclined{};
    }

    // Moments: the tree route first, the cell-by-cell route when it does not accept.
    const std::uint32_t blocks = work.reader_moment_blocks;
    auto moments = read_affine_moments(tables_, slots, step, i, packed_, true, work);
    if (!moments) return moments.error();
    std::optional<Channels> channels = *moments;
    Channels widened{};
    const auto complete = [&](const Channels& c) {
      for (std::size_t j = 0; j < 8; ++j) {
        widened[j] = Enclosure::add(c[j], {-f, f});
        if (!finite(widened[j])) return false;
      }
      const std::array<double, 8> radii = channel_radii(widened);
      for (double r : radii) {
        if (!std::isfinite(r) || !(r <= step_limit_)) return false;
      }
      return true;
    };
    bool done = channels && complete(*channels);
    if (!done) {
      if (work.reader_moment_blocks != blocks) {
        if (work.reader_moment_fallbacks == UINT32_MAX) return fail(i);
        work.reader_moment_fallbacks += 1;
      } else if (!active) {
        return ReaderDeclined{};
      }
      moments = read_affine_moments(tables_, slots, step, i, packed_, false, work);
      if (!moments) return moments.error();
      channels = *moments;
      if (!channels || !complete(*channels)) return ReaderDeclined{};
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
