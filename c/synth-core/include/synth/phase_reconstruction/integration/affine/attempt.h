#pragma once
// The affine carrier attempt: a block qualifies when its phase is a straight line and
// every other control is constant over it; the mixture then reduces to at most four
// fixed weighted spectra and the block is integrated harmonic by harmonic. The attempt
// checks the block, counts its work, gathers the components, tries the reader route and
// then the harmonic series, and admits the channels only when every interval meets the
// accuracy target. A decline hands the block to the general method.
//
// The mixture-specific reads are the `steps` object's:
//   std::optional<MixtureClassification> classify(double position, double frequency);
//   CarrierSpectrum spectrum(const MixtureTerm&);
//   std::optional<double> stable_bound(const MixtureClassification&);   // K
//   ReaderOutcome reader_attempt(const AffineCarrier&, const MixtureClassification&,
//                                std::uint64_t first, std::uint64_t end, double K,
//                                PhaseMixtureWork&);

#include <algorithm>
#include <cmath>
#include <variant>

#include "synth/phase_reconstruction/integration/affine/carrier.h"
#include "synth/phase_reconstruction/integration/panel_loop.h"
#include "synth/phase_reconstruction/trajectory.h"
#include "synth/wavetable/classify.h"

namespace synth {

// What a term's spectrum offers: its harmonics and its first summary value (exactly 0
// for a silent component).
struct CarrierSpectrum {
  std::span<const dsp::HarmonicCoefficient> harmonics;
  double summary = 0.0;
};

struct ReaderDeclined {};
using ReaderOutcome =
    std::variant<ReaderDeclined, MixtureBlockResult, PhaseMixtureIntegrationError>;

// Declined (nothing), admitted, or failed.
using AffineAttemptOutcome =
    std::expected<std::optional<MixtureBlockResult>, PhaseMixtureIntegrationError>;

// A reader step for carriers without readers (AffineReaderCells is the real one): always
// declines.
struct DecliningReader {
  ReaderOutcome operator()(const AffineCarrier&, const MixtureClassification&, std::uint64_t,
                           std::uint64_t, double, PhaseMixtureWork&) const noexcept {
    return ReaderDeclined{};
  }
};

// Intervals first .. end - 1 of the series channels, each widened by the offset, with
// their midpoints and radii; declined when a bound is not finite or a radius exceeds the
// accuracy target. [audio thread]
AffineAttemptOutcome admit_affine_intervals(double accuracy, const AffineChannels& channels,
                                            std::uint64_t first, std::uint64_t end,
                                            dsp::Enclosure offset, PhaseMixtureWork& work) noexcept;

// Whether the block's trajectory qualifies: a finite straight phase, finite rows, and
// channels 1..4 of every row equal to row 0's. [audio thread]
bool affine_trajectory_qualifies(const PhaseTrajectory& trajectory) noexcept;

// Row 9's phase plus row 0's offset / 2 pi, with exact-zero short cuts. [audio thread]
dsp::Enclosure affine_carrier_phase(const PhaseTrajectory& trajectory) noexcept;

template <typename Steps>
AffineAttemptOutcome affine_carrier_attempt(const CompletionLimits& limits, double scale_g,
                                            const PhaseTrajectory& trajectory, std::uint64_t first,
                                            std::uint64_t end, PhaseMixtureWork& work,
                                            Steps& steps) noexcept {
  using dsp::Enclosure;
  const std::optional<MixtureBlockResult> declined;
  auto fail = [&](PhaseMixtureFailure failure, std::uint64_t interval) {
    return std::unexpected(PhaseMixtureIntegrationError{failure, interval, 0.0, 1.0, work});
  };
  if (!(first < end) || end > 32) return fail(PhaseMixtureFailure::InvalidInterval, first);
  if (!interval_tolerances(limits)) return declined;
  if (!affine_trajectory_qualifies(trajectory)) return declined;
  AffineCarrier carrier;
  carrier.phase = affine_carrier_phase(trajectory);
  if (!std::isfinite(carrier.phase.lower) || !std::isfinite(carrier.phase.upper)) return declined;
  carrier.slope = trajectory.slope;
  carrier.level = trajectory.samples[0][2];
  carrier.position = trajectory.samples[0][3];
  carrier.frequency = trajectory.samples[0][4];

  const std::optional<MixtureClassification> classification =
      steps.classify(carrier.position, carrier.frequency);
  if (!classification || !classification->classified()) return declined;
  const std::uint32_t count = std::min<std::uint32_t>(classification->count, 4);
  std::array<CarrierSpectrum, 4> spectra{};
  bool audible = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const MixtureTerm& term = classification->components[i];
    const auto finite = [](Enclosure e) {
      return std::isfinite(e.lower) && std::isfinite(e.upper);
    };
    if (!term.frame_law.slope.is_exact_zero() || !term.level_law.slope.is_exact_zero() ||
        !finite(term.frame_law.offset) || !finite(term.level_law.offset)) {
      return declined;
    }
    spectra[i] = steps.spectrum(term);
    audible = audible || spectra[i].summary != 0.0;
  }
  if (!audible) return declined;

  // The whole block counts as one candidate and one stable panel per interval.
  if (work.affine_attempts == UINT32_MAX)
    return fail(PhaseMixtureFailure::WorkBudgetExceeded, first);
  work.affine_attempts += 1;
  const std::uint32_t candidate_limit =
      std::max(limits.candidate_panel_budget, work.candidate_panels);
  for (std::uint64_t k = first; k < end; ++k) {
    if (work.candidate_panels >= candidate_limit)
      return fail(PhaseMixtureFailure::WorkBudgetExceeded, k);
    work.candidate_panels += 1;
    if (work.stable_panels == UINT32_MAX) return fail(PhaseMixtureFailure::WorkBudgetExceeded, k);
    work.stable_panels += 1;
  }

  std::array<CarrierComponent, 4> components{};
  std::size_t used = 0;
  const std::uint64_t hull_calls = work.reader_hull_calls;
  const Enclosure level = Enclosure::point(carrier.level);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (spectra[i].summary == 0.0) {
      work.zero_components += 1;
      if (work.zero_components == 0) return fail(PhaseMixtureFailure::WorkBudgetExceeded, first);
      continue;
    }
    if (work.component_attempts == UINT32_MAX ||
        hull_calls + work.component_attempts >= limits.component_budget) {
      return fail(PhaseMixtureFailure::ComponentBudgetExceeded, first);
    }
    work.component_attempts += 1;
    if (work.affine_component_attempts == UINT32_MAX) {
      return fail(PhaseMixtureFailure::ComponentBudgetExceeded, first);
    }
    work.affine_component_attempts += 1;
    const MixtureTerm& term = classification->components[i];
    const Enclosure weight = Enclosure::sparse_mul(
        Enclosure::sparse_mul(level, term.frame_law.offset), term.level_law.offset);
    if (!std::isfinite(weight.lower) || !std::isfinite(weight.upper)) return declined;
    components[used++] = {spectra[i].harmonics, weight};
  }

  const std::optional<double> k = steps.stable_bound(*classification);
  if (!k) return declined;
  ReaderOutcome reader = steps.reader_attempt(carrier, *classification, first, end, *k, work);
  if (auto* admitted = std::get_if<MixtureBlockResult>(&reader)) return *admitted;
  if (auto* error = std::get_if<PhaseMixtureIntegrationError>(&reader))
    return std::unexpected(*error);

  const double e = Enclosure::sparse_mul({0.125, 0.125}, Enclosure::point(*k)).upper;
  if (!std::isfinite(e) || !(e >= 0.0)) return declined;
  const AffineSeriesOutcome series =
      AffineCarrier::harmonic_series(scale_g, limits.accuracy_target, carrier,
                                     std::span(components.data(), used), first, end, work);
  if (!series) return std::unexpected(series.error());
  if (!*series) return declined;
  return admit_affine_intervals(limits.accuracy_target, **series, first, end, {-e, e}, work);
}

}  // namespace synth
