#pragma once
// The entry of one output sample's phase-mixture integration: it clears the work record,
// prepares the trajectory window, takes the first component of the lookup entry's first
// group and runs the mixture integration. A window that cannot be prepared, or an
// integration that does not start, is an invalid trajectory over the whole interval.
//
// The preparation and the mixture integration are the `steps` object's:
//   std::optional<Prepared> prepare(const TrajectoryWindow&);
//   const Component* first_component();        // null: the lookup entry is empty
//   std::variant<Result, PhaseMixtureIntegrationError, MixtureNotStarted>
//       integrate(const Prepared&, const Component&, PhaseMixtureWork&);

#include <expected>
#include <variant>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/results.h"
#include "synth/phase_reconstruction/source/history.h"

namespace synth {

struct MixtureNotStarted {};

// [audio thread]
template <typename Result, typename Steps>
std::expected<Result, PhaseMixtureIntegrationError> integrate_phase_mixture(
    const TrajectoryWindow& window, PhaseMixtureWork& work, Steps& steps) noexcept {
  work = PhaseMixtureWork{};
  const auto invalid = [] {
    return std::unexpected(
        PhaseMixtureIntegrationError{PhaseMixtureFailure::InvalidTrajectory, 0, 0.0, 1.0, {}});
  };
  const auto prepared = steps.prepare(window);
  if (!prepared) return invalid();
  const auto* component = steps.first_component();
  if (component == nullptr) dsp::invariant_failure("a lookup entry without a first component");
  auto outcome = steps.integrate(*prepared, *component, work);
  if (auto* result = std::get_if<Result>(&outcome)) return std::move(*result);
  if (auto* error = std::get_if<PhaseMixtureIntegrationError>(&outcome))
    return std::unexpected(*error);
  return invalid();
}

}  // namespace synth
