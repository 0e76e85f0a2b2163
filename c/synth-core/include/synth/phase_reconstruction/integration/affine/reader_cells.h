#pragma once
// The reader route of the affine carrier: over a straight phase every component of the
// mixture is a weighted wavetable reader, and each interval's eight channels are the
// readers' affine cell moments (aligned runs from the moment trees), widened by the
// interval's step bound: what the cells miss of the band-limited signal, what the phase
// rounding can move, and the classification's own bound.

#include <array>
#include <cstdint>

#include "synth/phase_reconstruction/integration/affine/attempt.h"
#include "synth/phase_reconstruction/integration/affine/carrier.h"
#include "synth/phase_reconstruction/integration/affine/reader_moments.h"
#include "synth/wavetable/classify.h"
#include "synth/wavetable/rate_plan.h"

namespace synth {

// At most this many cells are walked for one block.
inline constexpr std::uint64_t kReaderCellBudget = 16384;

class AffineReaderCells {
 public:
  // `step_limit` is the largest admissible step bound and channel radius. [audio thread]
  AffineReaderCells(const MixtureRatePlan& plan, double step_limit, bool packed) noexcept
      : plan_(plan), step_limit_(step_limit), packed_(packed) {}

  // Intervals first .. end - 1 (the rest exactly [0, 0]); declined when a reader has no
  // table, a weight or step bound is not finite or above the limit, or the moments do not
  // accept an interval; failed on a saturated counter. `additive` is the read's own
  // bound. [audio thread]
  ReaderOutcome build(const AffineCarrier& carrier, const MixtureClassification& classification,
                      std::uint64_t first, std::uint64_t end, double additive,
                      PhaseMixtureWork& work) noexcept;

  // The carrier's reader step. [audio thread]
  ReaderOutcome operator()(const AffineCarrier& carrier, const MixtureClassification& c,
                           std::uint64_t first, std::uint64_t end, double k,
                           PhaseMixtureWork& work) noexcept {
    return build(carrier, c, first, end, k, work);
  }

  // The moment constants, for callers that must not build them on the audio thread.
  void prepare() noexcept { (void)tables_.get(); }

 private:
  const MixtureRatePlan& plan_;
  double step_limit_;
  bool packed_;
  AffineMomentTableHolder tables_;
};

}  // namespace synth
