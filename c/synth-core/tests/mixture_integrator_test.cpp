/*
 * Drives integrate_phase_mixture with a scripted set of steps and checks what it makes of their
 * answers. Steps decides whether preparation succeeds, whether a first component exists and what
 * integrate returns, so the order of control shows up only through the result and the work record.
 * A table covers success and the error outcomes; a death test covers the null component.
 */
#include "synth/phase_reconstruction/integration/mixture_integrator.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace synth {
namespace {

struct Component {
  int id = 7;
};

using Outcome = std::variant<int, PhaseMixtureIntegrationError, MixtureNotStarted>;

struct Steps {
  bool prepares = true;
  bool has_component = true;
  Outcome outcome = 42;
  Component component;
  std::optional<int> prepare(const TrajectoryWindow&) {
    return prepares ? std::optional<int>(1) : std::nullopt;
  }
  const Component* first_component() { return has_component ? &component : nullptr; }
  // Dirties the caller's work record before returning the scripted outcome. In the "not started"
  // case the error must still carry a default work record, so these 9 panels may not leak into it.
  Outcome integrate(const int&, const Component& c, PhaseMixtureWork& work) {
    EXPECT_EQ(c.id, 7);
    work.candidate_panels = 9;
    return outcome;
  }
};

TEST(IntegratePhaseMixture, ClearsTheWorkAndNamesAnInvalidTrajectory) {
  const PhaseMixtureIntegrationError deep{PhaseMixtureFailure::DepthLimit, 5, 0.25, 0.5, {}};
  struct Case {
    const char* name;
    bool prepares;
    Outcome outcome;
    bool ok;
    PhaseMixtureFailure failure;
    std::uint64_t interval;
  };
  const Case cases[] = {
      {"integrated", true, 42, true, {}, 0},
      {"preparation fails", false, 42, false, PhaseMixtureFailure::InvalidTrajectory, 0},
      {"not started", true, MixtureNotStarted{}, false, PhaseMixtureFailure::InvalidTrajectory, 0},
      {"its own failure", true, deep, false, PhaseMixtureFailure::DepthLimit, 5},
  };
  for (const Case& c : cases) {
    Steps steps;
    steps.prepares = c.prepares;
    steps.outcome = c.outcome;
    PhaseMixtureWork work;
    work.affine_attempts = 3;  // cleared on entry
    const TrajectoryWindow window;
    const auto r = integrate_phase_mixture<int>(window, work, steps);
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    EXPECT_EQ(work.affine_attempts, 0u) << c.name;
    if (c.ok) {
      EXPECT_EQ(*r, 42);
      continue;
    }
    EXPECT_EQ(r.error().failure, c.failure) << c.name;
    EXPECT_EQ(r.error().interval_index, c.interval) << c.name;
    // Both routes to InvalidTrajectory, failed preparation and MixtureNotStarted, must report the
    // whole span 0 to 1 and empty work. The DepthLimit error keeps its own interval 5 instead.
    if (c.failure == PhaseMixtureFailure::InvalidTrajectory) {
      EXPECT_EQ(r.error().begin, 0.0);
      EXPECT_EQ(r.error().end, 1.0);
      EXPECT_EQ(r.error().work, PhaseMixtureWork{}) << c.name;
    }
  }
}

TEST(IntegratePhaseMixtureDeathTest, EmptyLookupEntryAborts) {
  Steps steps;
  // Preparation still succeeds here, so the null pointer from first_component is what ends the
  // process.
  steps.has_component = false;
  PhaseMixtureWork work;
  const TrajectoryWindow window;
  EXPECT_DEATH((void)integrate_phase_mixture<int>(window, work, steps),
               "without a first component");
}

}  // namespace
}  // namespace synth
