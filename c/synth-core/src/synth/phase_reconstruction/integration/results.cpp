/*
 * Renders integration failures and work counters as text, and derives midpoints and radii from
 * channel enclosures. PhaseMixtureIntegrationError::display joins the failure name, the interval's
 * position and the counters into one line. MixtureIntervalResult::of computes both derived arrays
 * from the same channels, so they agree with the enclosures stored beside them.
 */
#include "synth/phase_reconstruction/integration/results.h"

#include <cmath>

#include "base/json.h"

namespace synth {

std::string_view failure_name(PhaseMixtureFailure failure) noexcept {
  switch (failure) {
    case PhaseMixtureFailure::InvalidInterval:
      return "InvalidInterval";
    case PhaseMixtureFailure::InvalidTrajectory:
      return "InvalidTrajectory";
    case PhaseMixtureFailure::NonfiniteEnclosure:
      return "NonfiniteEnclosure";
    case PhaseMixtureFailure::WorkBudgetExceeded:
      return "WorkBudgetExceeded";
    case PhaseMixtureFailure::ComponentBudgetExceeded:
      return "ComponentBudgetExceeded";
    case PhaseMixtureFailure::BoundaryBudgetExceeded:
      return "BoundaryBudgetExceeded";
    case PhaseMixtureFailure::DepthLimit:
      return "DepthLimit";
    case PhaseMixtureFailure::PrecisionFloor:
      return "PrecisionFloor";
    case PhaseMixtureFailure::AccuracyNotMet:
      return "AccuracyNotMet";
  }
  // Reached for a value outside the listed enumerators, for example one cast from an integer. With
  // no default case in the switch, compilers can warn when a new enumerator has no name here.
  return "?";
}

std::string position_text(double x) {
  return base::json::format_float(x, 4);
}

// Writes the counters in a fixed order, as in "PhaseMixtureWork { candidate_panels: 3,
// stable_panels: 2, ...". A new counter shows up in error text after a field line is added here.
std::string work_text(const PhaseMixtureWork& w) {
  std::string out = "PhaseMixtureWork { ";
  bool first = true;
  auto field = [&](std::string_view name, std::uint64_t value) {
    // The separator goes before every field but the first, so the list ends without a trailing
    // comma.
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += std::to_string(value);
  };
  field("candidate_panels", w.candidate_panels);
  field("stable_panels", w.stable_panels);
  field("boundary_panels", w.boundary_panels);
  field("component_attempts", w.component_attempts);
  field("taylor_preparation_failures", w.taylor_preparation_failures);
  field("taylor_preflight_refinements", w.taylor_preflight_refinements);
  field("taylor_completion_attempts", w.taylor_completion_attempts);
  field("taylor_completion_failures", w.taylor_completion_failures);
  field("reader_hull_calls", w.reader_hull_calls);
  field("boundary_admitted_panels", w.boundary_admitted_panels);
  field("zero_components", w.zero_components);
  field("affine_attempts", w.affine_attempts);
  field("affine_component_attempts", w.affine_component_attempts);
  field("affine_admitted_intervals", w.affine_admitted_intervals);
  field("affine_harmonics", w.affine_harmonics);
  field("affine_series_terms", w.affine_series_terms);
  field("reader_affine_attempts", w.reader_affine_attempts);
  field("reader_cell_pieces", w.reader_cell_pieces);
  field("reader_cell_boundaries", w.reader_cell_boundaries);
  field("reader_affine_admitted_intervals", w.reader_affine_admitted_intervals);
  field("reader_polynomial_attempts", w.reader_polynomial_attempts);
  field("reader_polynomial_component_evaluations", w.reader_polynomial_component_evaluations);
  field("reader_polynomial_radius_evaluations", w.reader_polynomial_radius_evaluations);
  field("reader_polynomial_admitted_panels", w.reader_polynomial_admitted_panels);
  field("reader_polynomial_fallbacks", w.reader_polynomial_fallbacks);
  field("derivative_anchor_builds", w.derivative_anchor_builds);
  field("derivative_anchor_shifts", w.derivative_anchor_shifts);
  field("derivative_anchor_completion_attempts", w.derivative_anchor_completion_attempts);
  field("derivative_anchor_fallbacks", w.derivative_anchor_fallbacks);
  field("reader_moment_blocks", w.reader_moment_blocks);
  field("reader_moment_cells", w.reader_moment_cells);
  field("reader_moment_fallbacks", w.reader_moment_fallbacks);
  out += " }";
  return out;
}

// The text starts like "PhaseMixtureIntegrationError { failure: DepthLimit, interval_index: 2,
// begin: ", and the work record is nested inside the outer braces.
std::string PhaseMixtureIntegrationError::display() const {
  std::string out = "PhaseMixtureIntegrationError { failure: ";
  out += failure_name(failure);
  out += ", interval_index: " + std::to_string(interval_index);
  out += ", begin: " + position_text(begin);
  out += ", end: " + position_text(end);
  out += ", work: " + work_text(work);
  out += " }";
  return out;
}

std::array<double, 8> channel_midpoints(const std::array<dsp::Enclosure, 8>& channels) noexcept {
  std::array<double, 8> out{};
  // Each end is halved before the sum, so ends near the largest double do not overflow. An
  // enclosure of the whole line gives NaN here.
  for (std::size_t k = 0; k < 8; ++k) out[k] = 0.5 * channels[k].lower + 0.5 * channels[k].upper;
  return out;
}

// The radius is measured from a rounded midpoint, so both sides are computed and the larger is
// kept. For [1, 3] the midpoint is 2 and the radius is the next double above 1.
std::array<double, 8> channel_radii(const std::array<dsp::Enclosure, 8>& channels) noexcept {
  std::array<double, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) {
    const dsp::Enclosure& c = channels[k];
    const double mid = 0.5 * c.upper + 0.5 * c.lower;
    // Happens for a NaN end or for the whole line, where the two infinities cancel. An infinite
    // radius then fails any finite tolerance, whereas a NaN could slip through a comparison
    // written the other way round.
    if (std::isnan(mid)) {
      out[k] = dsp::Enclosure::kInfinity;
      continue;
    }
    // The subtraction may round down, and one step up makes the result cover the true distance.
    const double below = dsp::next_up(mid - c.lower);
    const double above = dsp::next_up(c.upper - mid);
    out[k] = below > above ? below : above;
  }
  return out;
}

// Midpoints and radii are snapshots: if channels is changed afterwards, the result has to be built
// again.
MixtureIntervalResult MixtureIntervalResult::of(const std::array<dsp::Enclosure, 8>& channels,
                                                std::uint32_t panels) noexcept {
  MixtureIntervalResult r;
  r.channels = channels;
  r.midpoints = channel_midpoints(channels);
  r.radii = channel_radii(channels);
  r.panels = panels;
  return r;
}

}  // namespace synth
