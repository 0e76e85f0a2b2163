#pragma once
// The block entry's steps for a wavetable mixture read along a phase trajectory: the
// trajectory's interpolants about the block midpoint become the general method's control
// curves, the affine carrier classifies the straight case and reads it through its reader
// cells or harmonic series, and everything else goes to the general method.

#include <expected>
#include <optional>

#include "synth/phase_reconstruction/integration/affine/attempt.h"
#include "synth/phase_reconstruction/integration/affine/reader_cells.h"
#include "synth/phase_reconstruction/integration/mixture_completion.h"
#include "synth/phase_reconstruction/trajectory.h"

namespace synth {

class MixtureBlockSteps {
 public:
  // `scale_g` is the mixture's scale value of the remainder bounds. [audio thread]
  MixtureBlockSteps(const MixtureRatePlan& plan, const PhaseTrajectory& trajectory,
                    const CompletionLimits& limits, double scale_g, bool vector_kernels) noexcept;

  // The entry's steps. [audio thread]
  bool prepare_channels() noexcept;
  AffineAttemptOutcome affine(PhaseMixtureWork& work) noexcept;
  std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> general(
      PhaseMixtureWork& work) noexcept;

  // The carrier's steps. [audio thread]
  std::optional<MixtureClassification> classify(double position, double frequency) noexcept;
  CarrierSpectrum spectrum(const MixtureTerm& term) noexcept;
  std::optional<double> stable_bound(const MixtureClassification& c) noexcept;
  ReaderOutcome reader_attempt(const AffineCarrier& carrier, const MixtureClassification& c,
                               std::uint64_t first, std::uint64_t end, double k,
                               PhaseMixtureWork& work) noexcept;

  // The general method's request, once the channels are prepared.
  const MixtureIntegrationRequest& request() const noexcept { return request_; }
  // The moment constants of the reader cells, off the audio thread.
  void prepare_reader() noexcept { reader_.prepare(); }

 private:
  const MixtureRatePlan& plan_;
  const PhaseTrajectory& trajectory_;
  double scale_g_;
  MixtureIntegrationRequest request_;
  AffineReaderCells reader_;
};

}  // namespace synth
