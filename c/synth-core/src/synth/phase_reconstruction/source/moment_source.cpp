/*
 * Turns integrated interval rows into one output sample with an enclosure and an error bound. Rows
 * pass through the prefilter and optional alignment, then plain values and enclosures go through
 * separate decimators that share one kernel. All of this advances a caller-held state rather than
 * the source: a caller copies the source's state out, renders on it, and commits it to make the
 * sample permanent. Checkpoint copying and phase reset act on the source directly.
 */
#include "synth/phase_reconstruction/source/moment_source.h"

#include <algorithm>
#include <cmath>

namespace synth {

using dsp::Enclosure;

std::expected<AlignedBlock, MomentSourceError> align_prefilter_block(
    std::optional<AlignmentHistory>& /*history*/, const PrefilterBlock& block) noexcept {
  // Passes the block through: the alignment of prefiltered blocks is not specified yet.
  return AlignedBlock{block.values, block.certified};
}

// Returns the largest distance from v to a point of the enclosure, or nothing if an input or the
// result is not finite. For v = 1 and [0.5, 1.25] the difference is [-0.25, 0.5], which straddles
// zero, so the larger side, 0.5, is the bound.
std::optional<double> sample_error_bound(double v, Enclosure enclosure) noexcept {
  if (!std::isfinite(v) || !std::isfinite(enclosure.lower) || !std::isfinite(enclosure.upper))
    return std::nullopt;
  // An enclosure that is exactly v has no error, so it returns before any interval arithmetic
  // could widen the result.
  if (enclosure.lower == v && enclosure.upper == v) return 0.0;
  const Enclosure d = Enclosure::sub({v, v}, enclosure);
  double e = 0.0;
  if (d.lower >= 0.0) {
    e = d.upper;
  } else if (d.upper <= 0.0) {
    e = -d.lower;
  } else {
    e = std::max(d.upper, -d.lower);
  }
  // Finite inputs can still overflow in the subtraction, for example 1e308 against a lower end of
  // -1e308.
  if (!std::isfinite(e)) return std::nullopt;
  return e;
}

// The alignment history exists only if asked for here; later copies and commits never create or
// remove it.
MomentSource::MomentSource(float sample_rate, double initial_phase,
                           const dsp::SharedBacking<SourcePlan>& plan,
                           const dsp::SharedBacking<PrefilterKernel>& prefilter,
                           bool with_alignment)
    : runtime_(sample_rate, initial_phase, plan),
      prefilter_kernel_(prefilter.clone()),
      bounds_(std::make_unique<BoundsTarget>()),
      alignment_(with_alignment ? std::make_unique<AlignmentHistory>() : nullptr) {}

// Takes a full snapshot of the mutable state, so that work on the copy leaves this source as it
// was.
void MomentSource::copy_into(MomentSourceState& state) const noexcept {
  state.history = runtime_.history();
  state.prefilter = prefilter_;
  state.certified_prefilter = certified_;
  state.plain_return = runtime_.return_state();
  state.bounds = *bounds_;
  state.alignment = alignment_ ? std::optional<AlignmentHistory>(*alignment_) : std::nullopt;
}

std::expected<SampleBound, MomentSourceError> MomentSource::finish_sample(
    const IntervalRows& rows, PhaseMixtureWork work, MomentSourceState& state) const noexcept {
  const auto block =
      prefilter_block(*prefilter_kernel_, state.prefilter, rows, state.certified_prefilter);
  if (!block) {
    // Kind 0 is reported as a prefilter failure and other kinds as a bounds failure; both carry
    // the interval index.
    if (block.error().kind == 0)
      return std::unexpected(MomentSourcePrefilterError{block.error().interval_index, work});
    return std::unexpected(
        MomentSourceBoundsError{ReturnFailurePrefilter{block.error().interval_index}, work});
  }
  // The state moves forward before the later stages can fail, so after an error it is partly
  // advanced and no longer matches the source. The source itself is unchanged.
  state.prefilter = block->history;
  state.certified_prefilter = block->certified_history;
  AlignedBlock aligned{block->values, block->certified};
  if (state.alignment) {
    auto a = align_prefilter_block(state.alignment, *block);
    if (!a) return std::unexpected(a.error());
    aligned = *a;
  }
  const auto& kernel = runtime_.plan().kernel;
  // The plain value and the enclosure run through the same kernel but keep separate histories, so
  // both must advance for each sample.
  const auto v = PlainDecimator::return_block(state.plain_return, kernel, aligned.values);
  if (!v) return std::unexpected(MomentSourceReturnError{v.error(), work});
  const auto enclosure = BoundsTarget::return_block(state.bounds, kernel, aligned.enclosures);
  if (!enclosure) return std::unexpected(MomentSourceBoundsError{enclosure.error(), work});
  const std::optional<double> e = sample_error_bound(*v, *enclosure);
  if (!e) return std::unexpected(MomentSourceBoundsError{ReturnFailureOutput{}, work});
  SampleBound out;
  out.value = *v;
  out.enclosure = *enclosure;
  // The hull also covers a value that lies outside its enclosure: 1.0 with [1.25, 1.5] gives [1.0,
  // 1.5].
  out.hull = {std::min(*v, enclosure->lower), std::max(*v, enclosure->upper)};
  out.error_bound = *e;
  out.work = work;
  return out;
}

std::expected<SampleBound, MomentSourceError> MomentSource::render_sample(
    const ControlRecord& record, const MomentIntegrationControls& controls,
    const MixtureRatePlan& lookup, MomentSourceState& scratch) const noexcept {
  return render_sample(
      record,
      [&](const TrajectoryWindow& window, PhaseMixtureWork& work) {
        // Binds the mixture integrator into the generic overload; the captures are references,
        // used only during this call.
        return integrate_phase_mixture(window, lookup, controls, work);
      },
      scratch);
}

void MomentSource::commit(const MomentSourceState& s) noexcept {
  runtime_.history_mut() = s.history;
  prefilter_ = s.prefilter;
  certified_ = s.certified_prefilter;
  runtime_.return_state_mut() = s.plain_return;
  *bounds_ = s.bounds;
  // Alignment is written only where both sides have it; otherwise the source's own alignment stays
  // as it is.
  if (alignment_ && s.alignment) *alignment_ = *s.alignment;
}

void MomentSource::copy_from_checkpoint(const MomentSource& other) noexcept {
  // Checked before anything is copied, so a mismatch is caught before the state is half replaced.
  // Plans and prefilter kernels are not copied.
  if (static_cast<bool>(alignment_) != static_cast<bool>(other.alignment_)) {
    dsp::invariant_failure("checkpoint alignment");
  }
  runtime_.history_mut() = other.runtime_.history();
  runtime_.return_state_mut() = other.runtime_.return_state();
  prefilter_ = other.prefilter_;
  certified_ = other.certified_;
  *bounds_ = *other.bounds_;
  if (alignment_) *alignment_ = *other.alignment_;
}

void MomentSource::reset_phase(double phase) noexcept {
  // The runtime clears its own history and decimator state; the prefilter and bounds histories
  // must be cleared with it, or the old signal would leak into the first new samples.
  runtime_.reset_phase(phase);
  prefilter_ = PrefilterHistory{};
  certified_ = CertifiedPrefilterHistory{};
  *bounds_ = BoundsTarget{};
  if (alignment_) *alignment_ = AlignmentHistory{};
}

}  // namespace synth
