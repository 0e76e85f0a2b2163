/*
 * Accumulates work counters over many records without letting them wrap. A single record is first
 * turned into a totals object of its own and then goes through the same merge that joins two
 * totals, so both routes share one overflow rule.
 */
#include "dsp/work_totals.h"

#include <cstdint>
#include <limits>

#include "base/saturate.h"

namespace dsp {

// Once saturated is set on either side it stays set through later merges, which tells the reader
// that some counter may be lower than the true count.
void PhaseMixtureWorkTotals::merge(const PhaseMixtureWorkTotals& other) noexcept {
  bool overflow = false;
  for (std::size_t k = 0; k < kCounters; ++k) {
    // Tested before the addition, while the old counter is still there. A counter at the maximum
    // less 1 takes 1 more without overflow; adding 2 pins it at the maximum and marks the totals.
    overflow |= other.counters[k] > std::numeric_limits<std::uint64_t>::max() - counters[k];
    counters[k] = base::saturating_add(counters[k], other.counters[k]);
  }
  saturated = saturated || other.saturated || overflow;
}

void PhaseMixtureWorkTotals::add_work(const PhaseMixtureWork& w) noexcept {
  // The values are matched to counters by position, so this order must agree with whatever reads
  // the array by index. The leading 1 counts the record itself.
  const PhaseMixtureWorkTotals one{{1,
                                    w.candidate_panels,
                                    w.stable_panels,
                                    w.boundary_panels,
                                    w.component_attempts,
                                    w.taylor_preparation_failures,
                                    w.taylor_preflight_refinements,
                                    w.taylor_completion_attempts,
                                    w.taylor_completion_failures,
                                    w.reader_hull_calls,
                                    w.boundary_admitted_panels,
                                    w.zero_components,
                                    w.affine_attempts,
                                    w.affine_component_attempts,
                                    w.affine_admitted_intervals,
                                    w.affine_harmonics,
                                    w.affine_series_terms,
                                    w.reader_affine_attempts,
                                    w.reader_cell_pieces,
                                    w.reader_cell_boundaries,
                                    w.reader_affine_admitted_intervals,
                                    w.reader_polynomial_attempts,
                                    w.reader_polynomial_component_evaluations,
                                    w.reader_polynomial_radius_evaluations,
                                    w.reader_polynomial_admitted_panels,
                                    w.reader_polynomial_fallbacks,
                                    w.derivative_anchor_builds,
                                    w.derivative_anchor_shifts,
                                    w.derivative_anchor_completion_attempts,
                                    w.derivative_anchor_fallbacks,
                                    w.reader_moment_blocks,
                                    w.reader_moment_cells,
                                    w.reader_moment_fallbacks},
                                   false};
  merge(one);
}

}  // namespace dsp
