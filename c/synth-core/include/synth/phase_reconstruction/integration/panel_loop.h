#pragma once
// Adaptive completion of one interval: panels of [0, 1] are taken depth first, left to
// right; a stable panel is offered to the completion routes, a panel they do not finish is
// enclosed by hull x masses and charged against the boundary budget, and what neither
// admits is halved. The routes, the classification and the hull read are the `steps`
// object's, so the loop itself holds only the budgets, the order and the failures.

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

#include "dsp/enclosure.h"
#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/panel_support.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {

struct CompletionLimits {
  double accuracy_target = 0.0;    // A
  double boundary_fraction = 0.0;  // f
  std::uint32_t candidate_panel_budget = 0;
  std::uint32_t component_budget = 0;
  std::uint32_t boundary_panel_count = 0;  // n
  std::uint8_t maximum_depth = 0;          // at most 52
};

// S = A (1 - f), B = A f and s = B / n, each the lower bound of its enclosure; none unless
// all three are positive.
struct IntervalTolerances {
  double stable = 0.0;
  double boundary = 0.0;
  double share = 0.0;
};
std::optional<IntervalTolerances> interval_tolerances(const CompletionLimits& limits) noexcept;

// The lower bound of (8 w_k) x S per channel; NaN gives -inf.
std::array<double, 8> channel_tolerances(const Channels& weights, double stable) noexcept;

// True when every bound is finite and each channel's radius is within its tolerance.
bool within_tolerances(const Channels& channels, const std::array<double, 8>& tolerances) noexcept;

// The left and right halves at m = b/2 + a/2, one level deeper; none when no binary64
// lies strictly between a and b.
inline std::optional<std::array<MixturePanel, 2>> halve_panel(const MixturePanel& p) noexcept {
  const double m = p.end * 0.5 + p.begin * 0.5;
  if (!(p.begin < m && m < p.end)) return std::nullopt;
  const auto depth = static_cast<std::uint8_t>(p.depth + 1);
  return std::array<MixturePanel, 2>{MixturePanel{p.begin, m, depth},
                                     MixturePanel{m, p.end, depth}};
}

struct PanelDeclined {};
// A completion route's answer: the panel's channels, a decline, or a failure that ends the
// interval.
using PanelCompletion = std::variant<Channels, PanelDeclined, PhaseMixtureFailure>;

// Steps: bool classify(const MixturePanel&) (false: a boundary panel);
// PanelCompletion complete(const MixturePanel&, const Channels& weights,
//                          const std::array<double, 8>& tolerances, PhaseMixtureWork&);
// std::optional<Channels> hull(const MixturePanel&, const Channels& weights) (C = H x w).
template <typename Steps>
std::expected<MixtureIntervalResult, PhaseMixtureIntegrationError> complete_interval(
    const CompletionLimits& limits, std::uint64_t interval, PhaseMixtureWork& work,
    Steps& steps) noexcept {
  auto fail = [&](PhaseMixtureFailure failure, double begin, double end) {
    return std::unexpected(PhaseMixtureIntegrationError{failure, interval, begin, end, work});
  };
  const auto tolerances = interval_tolerances(limits);
  if (!tolerances) return fail(PhaseMixtureFailure::AccuracyNotMet, 0.0, 1.0);
  const std::uint32_t entry = work.candidate_panels;
  BoundaryBudget budget{
      {}, tolerances->boundary, tolerances->share, 0, limits.boundary_panel_count};

  std::array<MixturePanel, 53> stack{};
  std::size_t count = 1;
  stack[0] = {0.0, 1.0, 0};
  Channels sums{};
  while (count > 0) {
    MixturePanel& panel = stack[count - 1];
    const double a = panel.begin;
    const double b = panel.end;
    if (work.candidate_panels >= limits.candidate_panel_budget) {
      return fail(PhaseMixtureFailure::WorkBudgetExceeded, a, b);
    }
    work.candidate_panels += 1;
    const Channels weights = mass_weights(a, b);
    const std::array<double, 8> tol = channel_tolerances(weights, tolerances->stable);

    bool resolved = false;
    if (steps.classify(static_cast<const MixturePanel&>(panel))) {
      saturating_add(work.stable_panels, 1);
      const PanelCompletion done =
          steps.complete(static_cast<const MixturePanel&>(panel), weights, tol, work);
      if (const auto* failure = std::get_if<PhaseMixtureFailure>(&done))
        return fail(*failure, a, b);
      if (const auto* channels = std::get_if<Channels>(&done)) {
        if (within_tolerances(*channels, tol)) {
          for (std::size_t k = 0; k < 8; ++k)
            sums[k] = dsp::Enclosure::add(sums[k], (*channels)[k]);
          resolved = true;
        }
      }
    } else {
      saturating_add(work.boundary_panels, 1);
    }

    if (!resolved) {
      // Boundary treatment.
      if (std::uint64_t{work.component_attempts} + work.reader_hull_calls >=
          limits.component_budget) {
        return fail(PhaseMixtureFailure::ComponentBudgetExceeded, a, b);
      }
      saturating_add(work.reader_hull_calls, 1);
      const bool valid = interval <= 31 && std::isfinite(a) && std::isfinite(b) && a >= 0.0 &&
                         b >= 0.0 && a <= 1.0 && b >= a && b <= 1.0;
      std::optional<Channels> hull;
      if (valid) hull = steps.hull(static_cast<const MixturePanel&>(panel), weights);
      bool finite = hull.has_value();
      if (hull) {
        for (const auto& c : *hull)
          finite = finite && std::isfinite(c.lower) && std::isfinite(c.upper);
      }
      if (!finite) {
        if (panel.depth >= limits.maximum_depth) {
          return fail(PhaseMixtureFailure::NonfiniteEnclosure, a, b);
        }
      } else if (budget.admit(*hull)) {
        saturating_add(work.boundary_admitted_panels, 1);
        for (std::size_t k = 0; k < 8; ++k) sums[k] = dsp::Enclosure::add(sums[k], (*hull)[k]);
        resolved = true;
      } else if (panel.depth >= limits.maximum_depth) {
        return fail(budget.admitted < limits.boundary_panel_count
                        ? PhaseMixtureFailure::DepthLimit
                        : PhaseMixtureFailure::BoundaryBudgetExceeded,
                    a, b);
      }
    }

    if (resolved) {
      --count;
      continue;
    }
    const auto halves = halve_panel(panel);
    if (!halves) return fail(PhaseMixtureFailure::PrecisionFloor, a, b);
    if (count >= stack.size()) dsp::invariant_failure("the panel stack is full");
    panel = (*halves)[1];
    stack[count++] = (*halves)[0];
  }

  const std::array<double, 8> radii = channel_radii(sums);
  for (double r : radii) {
    if (!std::isfinite(r) || !(r <= limits.accuracy_target)) {
      return fail(PhaseMixtureFailure::AccuracyNotMet, 0.0, 1.0);
    }
  }
  const auto result = MixtureIntervalResult::of(sums, work.candidate_panels - entry);
  for (double mid : result.midpoints) {
    if (!std::isfinite(mid)) return fail(PhaseMixtureFailure::NonfiniteEnclosure, 0.0, 1.0);
  }
  return result;
}

}  // namespace synth

namespace synth {

// The 32 intervals of a block in order; each result's `panels` also carries an equal share
// (entry count / 32) of the panels counted before the block. The first interval error ends
// the block and nothing else is returned. run(i) integrates interval i against `work`.
template <typename RunInterval>
std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> integrate_mixture_block(
    PhaseMixtureWork& work, RunInterval&& run) noexcept {
  const std::uint32_t share = work.candidate_panels / 32;
  std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> block{std::in_place};
  for (std::uint64_t i = 0; i < 32; ++i) {
    std::expected<MixtureIntervalResult, PhaseMixtureIntegrationError> interval = run(i);
    if (!interval) return std::unexpected(interval.error());
    interval->panels += share;
    block->intervals[i] = *interval;
  }
  block->candidate_panels = work.candidate_panels;
  return block;
}

}  // namespace synth
