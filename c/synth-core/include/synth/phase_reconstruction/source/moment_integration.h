#pragma once
// The integrator a moment source renders each sample with: the 20-node window becomes the
// block trajectory of the wavetable mixture bound to the cell rate (32 x the source's
// rate), the block entry integrates its 32 cells (affine carrier first, the general method
// behind it), and each cell's eight moments become one prefilter row.

#include <array>
#include <cstdint>
#include <expected>

#include "synth/phase_reconstruction/integration/panel_loop.h"
#include "synth/phase_reconstruction/integration/results.h"
#include "synth/phase_reconstruction/prefilter/prefilter.h"
#include "synth/phase_reconstruction/source/history.h"
#include "synth/phase_reconstruction/trajectory.h"
#include "synth/wavetable/rate_plan.h"

namespace synth {

using IntervalRows = std::array<PrefilterRow, 32>;

// The source's integration settings, fixed for its life, in the order of the mixture
// integration's request limits. The component budget is five per candidate panel: up to
// four component attempts and one hull read.
struct MomentIntegrationControls {
  double accuracy_target = 3.75e-7;  // of each cell's channels
  double boundary_fraction = 0.25;   // of the target, for boundary panels
  std::uint32_t candidate_panel_budget = 16384;
  std::uint32_t component_budget = 81920;
  std::uint32_t boundary_panel_count = 64;
  std::uint8_t maximum_depth = 32;
  std::uint8_t wide_kernel = 0;  // 1: the packed lane kernels

  CompletionLimits limits() const noexcept {
    return {accuracy_target,  boundary_fraction,    candidate_panel_budget,
            component_budget, boundary_panel_count, maximum_depth};
  }
};

// The window as the block trajectory: channel 0 the unwrapped phase (a straight line of
// slope `step` when the window is uniform), 1 the phase modulation, 2 the level, 3 the
// frame position, 4 the frequency. [audio thread]
PhaseTrajectory window_trajectory(const TrajectoryWindow& window) noexcept;

// The 32 cell rows of one sample from the mixture bound to 32 x the source's rate. A window
// that cannot be prepared is an invalid trajectory over [0, 1] with no work counted; the
// block's own failures come back unchanged; a cell whose moment midpoints are not finite is
// a non-finite enclosure at that cell. A mixture without a first frame breaks an invariant
// and aborts. Allocates nothing. [audio thread]
std::expected<IntervalRows, PhaseMixtureIntegrationError> integrate_phase_mixture(
    const TrajectoryWindow& window, const MixtureRatePlan& lookup,
    const MomentIntegrationControls& controls, PhaseMixtureWork& work) noexcept;

}  // namespace synth
