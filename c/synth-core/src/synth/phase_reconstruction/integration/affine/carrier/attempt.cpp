/*
 * Handles blocks whose phase moves in a straight line. One test decides whether a trajectory
 * qualifies, another function turns its constant offset into a carrier phase in turns, and the
 * last widens computed channel enclosures by an offset and admits them if they are accurate
 * enough. An empty result means declined, while an error is returned when the work counter would
 * overflow.
 */
#include "synth/phase_reconstruction/integration/affine/attempt.h"

#include <numbers>

namespace synth {

using dsp::Enclosure;

bool affine_trajectory_qualifies(const PhaseTrajectory& trajectory) noexcept {
  if (!trajectory.linear_phase || !std::isfinite(trajectory.slope)) return false;
  for (const auto& row : trajectory.samples) {
    for (double v : row) {
      if (!std::isfinite(v)) return false;
    }
  }
  // Columns 1 to 4 must hold the same value in the 20 rows; column 0 may vary, being covered by
  // linear_phase and the slope.
  for (std::size_t r = 1; r < 20; ++r) {
    for (std::size_t c = 1; c < 5; ++c) {
      if (!(trajectory.samples[r][c] == trajectory.samples[0][c])) return false;
    }
  }
  return true;
}

Enclosure affine_carrier_phase(const PhaseTrajectory& trajectory) noexcept {
  const double offset = trajectory.samples[0][1];
  // A zero offset skips the division, so the sum below receives an exact zero with no rounding
  // width.
  const Enclosure turns = offset == 0.0
                              ? Enclosure{0.0, 0.0}
                              : Enclosure::div(Enclosure::point(offset),
                                               {2.0 * std::numbers::pi, 2.0 * std::numbers::pi});
  return Enclosure::sparse_add(Enclosure::point(trajectory.samples[9][0]), turns);
}

AffineAttemptOutcome admit_affine_intervals(double accuracy, const AffineChannels& channels,
                                            std::uint64_t first, std::uint64_t end,
                                            Enclosure offset, PhaseMixtureWork& work) noexcept {
  const std::optional<MixtureBlockResult> declined;
  MixtureBlockResult block;
  for (std::uint64_t i = first; i < end; ++i) {
    Channels widened{};
    for (std::size_t j = 0; j < 8; ++j) {
      widened[j] = Enclosure::sparse_add(channels[i][j], offset);
      if (!std::isfinite(widened[j].lower) || !std::isfinite(widened[j].upper)) return declined;
    }
    const std::array<double, 8> radii = channel_radii(widened);
    const std::array<double, 8> midpoints = channel_midpoints(widened);
    for (std::size_t j = 0; j < 8; ++j) {
      // Written as a negated <=, the test also declines when the accuracy is NaN.
      if (!std::isfinite(radii[j]) || !(radii[j] <= accuracy)) return declined;
      if (!std::isfinite(midpoints[j])) return declined;
    }
    block.intervals[i] = {widened, midpoints, radii, 1};
  }
  // The sum is formed in 64 bits so that it can pass UINT32_MAX without wrapping. The counter is
  // written only after every interval has passed, so a declined block leaves it as it was.
  const std::uint64_t admitted = std::uint64_t{work.affine_admitted_intervals} + (end - first);
  if (admitted > UINT32_MAX) {
    return std::unexpected(PhaseMixtureIntegrationError{PhaseMixtureFailure::WorkBudgetExceeded,
                                                        first, 0.0, 1.0, work});
  }
  work.affine_admitted_intervals = static_cast<std::uint32_t>(admitted);
  block.candidate_panels = work.candidate_panels;
  return block;
}

}  // namespace synth
