/*
 * Integrates a windowed oscillator trajectory over a wavetable mixture and returns rows of
 * interval moments. The window is first turned into a phase trajectory and checked, then the block
 * integrator runs over the mixture, and its intervals are repacked into rows. The adapter class
 * supplies these steps to a generic entry template and lives for one call.
 */
#include "synth/phase_reconstruction/source/moment_integration.h"

#include <optional>
#include <variant>

#include "synth/phase_reconstruction/integration/block_entry.h"
#include "synth/phase_reconstruction/integration/mixture_block_steps.h"
#include "synth/phase_reconstruction/integration/mixture_integrator.h"
#include "synth/wavetable/mixture.h"

namespace synth {
namespace {

// The entry's steps over one bound mixture: the prepared window is the trajectory kept
// here, the first component the bounds record of the mixture's first frame.
class MomentWindowSteps {
 public:
  MomentWindowSteps(const MixtureRatePlan& plan, const MomentIntegrationControls& controls) noexcept
      : plan_(plan), controls_(controls) {}

  std::optional<const PhaseTrajectory*> prepare(const TrajectoryWindow& window) noexcept {
    trajectory_ = window_trajectory(window);
    // Only the success of the preparation matters here; its result is dropped. The returned
    // pointer refers to the member, so it stays valid while this object lives and is overwritten
    // by the next prepare.
    if (!prepare_trajectory(trajectory_)) return std::nullopt;
    return &trajectory_;
  }

  const SourceBounds* first_component() const noexcept {
    const auto& levels = plan_.mixture()->items().levels;
    // Null stands for a mixture with no first level or an empty one, which keeps front() from
    // being called on an empty container.
    if (levels.empty() || levels.front().items.empty()) return nullptr;
    return &levels.front().items.front().series.derivative_bounds();
  }

  std::variant<IntervalRows, PhaseMixtureIntegrationError, MixtureNotStarted> integrate(
      const PhaseTrajectory* trajectory, const SourceBounds& bounds,
      PhaseMixtureWork& work) noexcept {
    const CompletionLimits limits = controls_.limits();
    // The mixture's admission value already carries its reconstruction bound, so the
    // remainder needs no further scale value.
    MixtureBlockSteps steps(plan_, *trajectory, limits, 0.0, controls_.wide_kernel != 0);
    BlockIntegrationOutcome outcome = integrate_block(bounds, limits, work, steps);
    // The error and the not-applicable outcome must be ruled out first, because the std::get below
    // expects a block result.
    if (auto* error = std::get_if<PhaseMixtureIntegrationError>(&outcome)) return *error;
    if (std::holds_alternative<BlockNotApplicable>(outcome)) return MixtureNotStarted{};
    const MixtureBlockResult& block = std::get<MixtureBlockResult>(outcome);
    IntervalRows rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const MixtureIntervalResult& interval = block.intervals[i];
      const std::optional<PrefilterMoments> midpoints = PrefilterMoments::make(interval.midpoints);
      // Midpoints that cannot form valid moments end the whole block, with the error naming the
      // interval i that failed.
      if (!midpoints)
        return PhaseMixtureIntegrationError{PhaseMixtureFailure::NonfiniteEnclosure, i, 0.0, 1.0,
                                            work};
      rows[i].moments = interval.channels;
      rows[i].midpoints = *midpoints;
    }
    return rows;
  }

 private:
  const MixtureRatePlan& plan_;
  const MomentIntegrationControls& controls_;
  PhaseTrajectory trajectory_;
};

}  // namespace

PhaseTrajectory window_trajectory(const TrajectoryWindow& window) noexcept {
  PhaseTrajectory t;
  // A uniform window is marked as linear phase, so the step serves as the slope and the phase
  // column needs no interpolation.
  t.linear_phase = window.uniform != 0;
  t.slope = window.step;
  for (std::size_t i = 0; i < window.nodes.size(); ++i) {
    const TrajectoryNode& n = window.nodes[i];
    // The column order is a contract with the trajectory code, which reads 0 as time, 1 to 3 as
    // the controls and 4 as frequency.
    t.samples[i] = {n.time, n.control_a, n.control_b, n.control_c, n.frequency};
  }
  return t;
}

std::expected<IntervalRows, PhaseMixtureIntegrationError> integrate_phase_mixture(
    const TrajectoryWindow& window, const MixtureRatePlan& lookup,
    const MomentIntegrationControls& controls, PhaseMixtureWork& work) noexcept {
  MomentWindowSteps steps(lookup, controls);
  // The explicit template argument selects the entry template; this non-template overload cannot
  // match it, so the call does not recurse.
  return integrate_phase_mixture<IntervalRows>(window, work, steps);
}

}  // namespace synth
