#pragma once
// The certified oscillator source: each output sample integrates the trajectory window
// into 32 interval rows, prefilters them, returns them to the output rate twice (plain
// binary64 and as an enclosure) and reports the plain value with a certified bound on its
// error. The render works on copies; the caller commits the returned state only on
// success, so a failing sample leaves the source as it was.

#include <array>
#include <complex>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <variant>

#include "dsp/invariant.h"
#include "dsp/memory/shared.h"
#include "synth/phase_reconstruction/decimator/bounds.h"
#include "synth/phase_reconstruction/integration/results.h"
#include "synth/phase_reconstruction/prefilter/prefilter.h"
#include "synth/phase_reconstruction/source/moment_integration.h"
#include "synth/phase_reconstruction/source/runtime.h"

namespace synth {

// The alignment step's history: 32 complex values. How they are filled belongs to the
// alignment step, which is not specified yet; the step passes the block through.
struct AlignmentHistory {
  std::array<std::complex<double>, 32> entries{};

  // The entry at index + offset; a position of 32 or more aborts. [audio thread]
  std::complex<double> entry(std::size_t offset, std::size_t index) const noexcept {
    const std::size_t position = index + offset;
    if (position >= entries.size() || position < index) {
      dsp::invariant_failure("alignment history position out of range");
    }
    return entries[position];
  }
};

struct ReturnFailurePrefilter {
  std::uint64_t interval_index = 0;
  friend bool operator==(const ReturnFailurePrefilter&, const ReturnFailurePrefilter&) = default;
};
struct ReturnFailureOutput {
  friend bool operator==(const ReturnFailureOutput&, const ReturnFailureOutput&) = default;
};
// Prefilter, Return, Output, in this order.
using ReturnFailure = std::variant<ReturnFailurePrefilter, PhaseReturnFailure, ReturnFailureOutput>;

struct MomentSourceUnsupportedArithmetic {};
struct MomentSourceLookupRateMismatch {
  double expected = 0.0;
  double actual = 0.0;
};
struct MomentSourcePrefilterError {
  std::uint64_t interval_index = 0;
  PhaseMixtureWork work;
};
struct MomentSourceReturnError {
  ReturnFailure failure;
  PhaseMixtureWork work;
};
struct MomentSourceBoundsError {
  ReturnFailure failure;
  PhaseMixtureWork work;
};
using MomentSourceError =
    std::variant<MomentSourceUnsupportedArithmetic, MomentSourceLookupRateMismatch,
                 PhaseMixtureIntegrationError, MomentSourcePrefilterError, MomentSourceReturnError,
                 MomentSourceBoundsError>;

// The prefiltered block as the return paths consume it. The least form: block and
// history pass through unchanged.
struct AlignedBlock {
  std::array<double, 32> values{};
  std::array<dsp::Enclosure, 32> enclosures{};
};
std::expected<AlignedBlock, MomentSourceError> align_prefilter_block(
    std::optional<AlignmentHistory>& history, const PrefilterBlock& block) noexcept;

// The largest distance from v to a point of [lower, upper]: 0 for [v, v]; none when a
// value or the distance is not finite. [audio thread]
std::optional<double> sample_error_bound(double v, dsp::Enclosure enclosure) noexcept;

// Everything a sample changes.
struct MomentSourceState {
  ControlHistory history;
  PrefilterHistory prefilter;
  CertifiedPrefilterHistory certified_prefilter;
  PlainReturnState plain_return;
  BoundsTarget bounds;
  std::optional<AlignmentHistory> alignment;
};

struct SampleBound {
  double value = 0.0;
  dsp::Enclosure enclosure;
  dsp::Enclosure hull;
  double error_bound = 0.0;
  PhaseMixtureWork work;
};

class MomentSource {
 public:
  MomentSource(float sample_rate, double initial_phase, const dsp::SharedBacking<SourcePlan>& plan,
               const dsp::SharedBacking<PrefilterKernel>& prefilter, bool with_alignment);

  // One sample on copies of the state, made in `scratch` (the caller's working memory,
  // so nothing allocates here). `integrate(window, work)` gives the 32 interval rows or
  // its error. On success the scratch holds the new state for commit(). [audio thread]
  template <typename Integrate>
  std::expected<SampleBound, MomentSourceError> render_sample(const ControlRecord& record,
                                                              Integrate&& integrate,
                                                              MomentSourceState& scratch) const;
  // The same sample through the mixture integration of `lookup`, the mixture bound to 32 x
  // the source's rate, under the source's integration settings. [audio thread]
  std::expected<SampleBound, MomentSourceError> render_sample(
      const ControlRecord& record, const MomentIntegrationControls& controls,
      const MixtureRatePlan& lookup, MomentSourceState& scratch) const noexcept;

  // Takes the state of a successful sample. [audio thread]
  void commit(const MomentSourceState& state) noexcept;

  void reset_phase(double phase) noexcept;
  // A checkpoint twin's mutable state (histories, return and bound states, alignment);
  // both must agree on having an alignment history ("checkpoint alignment"). The plan
  // and prefilter references stay. [audio thread]
  void copy_from_checkpoint(const MomentSource& other) noexcept;

  const SourceRuntime& runtime() const noexcept { return runtime_; }
  const BoundsTarget& bounds() const noexcept { return *bounds_; }
  const PrefilterHistory& prefilter_history() const noexcept { return prefilter_; }
  const CertifiedPrefilterHistory& certified_history() const noexcept { return certified_; }

 private:
  std::expected<SampleBound, MomentSourceError> finish_sample(
      const IntervalRows& rows, PhaseMixtureWork work, MomentSourceState& state) const noexcept;
  void copy_into(MomentSourceState& state) const noexcept;

  SourceRuntime runtime_;
  dsp::SharedBacking<PrefilterKernel> prefilter_kernel_;
  PrefilterHistory prefilter_;
  std::unique_ptr<BoundsTarget> bounds_;
  CertifiedPrefilterHistory certified_;
  std::unique_ptr<AlignmentHistory> alignment_;
};

template <typename Integrate>
std::expected<SampleBound, MomentSourceError> MomentSource::render_sample(
    const ControlRecord& record, Integrate&& integrate, MomentSourceState& scratch) const {
  copy_into(scratch);
  const TrajectoryWindow window =
      TrajectoryWindow::build(scratch.history, runtime_.sample_rate(), record);
  PhaseMixtureWork work;
  const std::expected<IntervalRows, PhaseMixtureIntegrationError> rows = integrate(window, work);
  if (!rows) return std::unexpected(MomentSourceError{rows.error()});
  return finish_sample(*rows, work, scratch);
}

}  // namespace synth
