#pragma once
// The phase sources of the FM operator and wavetable nodes: one per node and voice,
// following the law the compiler chose (a point accumulator, the reconstructed source
// runtime for FM, the certified moment source for wavetables). Built with the voice's
// node states; restarts, frames and checkpoint copies run on the voice's audio thread
// and allocate nothing.

#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "dsp/memory/shared.h"
#include "dsp/work_totals.h"
#include "synth/asset_plan.h"
#include "synth/numeric.h"
#include "synth/phase_reconstruction/source/moment_source.h"
#include "synth/phase_reconstruction/source/runtime.h"
#include "synth/phase_source_law.h"

namespace synth {

// The last clamped semitone offset's bits and its factor; a fresh cache always computes.
struct PhaseTuningCache {
  std::uint32_t key = 0xFFFFFFFFu;
  float factor = 0.0f;
  std::uint32_t fine_bits = 0;  // +0 cents
  float fine_semitones = 0.0f;  // the fine tune / 100 of those bits
};

// The tuning law over ports frequency, transpose, linear FM and parameters ratio,
// transpose, fine tune, limited to +-0.45 x rate in binary32 (NaN passes).
float phase_source_frequency(PhaseTuningCache& cache, std::span<const float> inputs,
                             std::span<const float> parameters, float rate) noexcept;
// fmod(x, 1), plus 1 when negative.
double wrap_start_phase(double x) noexcept;
// The point law's advance of `phase` by f / rate.
double advance_point_phase(double phase, double increment) noexcept;

class FmPhaseSource {
 public:
  // [worker] Reconstructed20 needs the plan ("prepared reconstructed phase
  // source plan"); Moment20 is a broken invariant.
  FmPhaseSource(PhaseSourceLaw law, float start_phase, float sample_rate,
                const dsp::SharedBacking<SourcePlan>* plan);

  void restart(float start_phase) noexcept;
  // [audio thread] 4 inputs and 5 parameters at least.
  float render_frame(std::span<const float> inputs, std::span<const float> parameters,
                     float sample_rate) noexcept;
  void copy_from_checkpoint(const FmPhaseSource& other) noexcept;

  PhaseSourceLaw law() const noexcept {
    return runtime_ ? PhaseSourceLaw::Reconstructed20 : PhaseSourceLaw::LegacyPoint;
  }
  double phase() const noexcept { return phase_; }
  const SourceRuntime* runtime() const noexcept { return runtime_.get(); }

 private:
  double phase_ = 0.0;
  PhaseTuningCache tuning_;
  std::unique_ptr<SourceRuntime> runtime_;
};

// The compiled moment bank: a wavetable bank's mixture plan, prepared once per instrument
// and shared by its voices. Its rows serve the rate it was compiled for (32 x the
// source's), which the checked frame compares; the reservation pays for the rows. When the
// program prepared the bank's moment source, `mixture` is that mixture bound to the same
// rate: what the moment sources integrate.
struct CompiledMomentBank {
  double sample_rate = 0.0;
  std::vector<MixtureRow> rows;
  std::optional<dsp::SynthesisReservation> data_reservation;
  std::optional<MixtureRatePlan> mixture = std::nullopt;
};
// The bank, or the one-byte code of its failed preparation.
using MomentBankLookup = std::variant<dsp::SharedBacking<CompiledMomentBank>, std::uint8_t>;

// AVX2 from the cached processor feature word (no AVX-512 kernel is used).
bool wide_kernel_available() noexcept;

struct RenderFaultPhase {
  MomentSourceError error;
};
struct RenderFaultWavetablePreparation {
  std::uint8_t code = 0;
};
struct RenderFaultNonfiniteSample {};
using RenderFaultCause =
    std::variant<RenderFaultPhase, RenderFaultWavetablePreparation, RenderFaultNonfiniteSample>;

// The processor's control word with the exception flags masked off: 0x1F80 when the
// arithmetic is the default (nearest, all masked, no flush-to-zero or denormals-are-zero).
std::uint32_t arithmetic_control_word() noexcept;

struct MomentPhaseSource {
  MomentSource source;
  std::unique_ptr<MomentSourceState> scratch;
  MomentBankLookup lookup;
  MomentIntegrationControls controls;
  PhaseTuningCache tuning;
};

// What a point frame takes from its frequency and rate alone, kept while their bits stay:
// the phase increment, the mip level read and the fade towards the next level.
struct PointReadPlan {
  bool filled = false;
  std::uint32_t frequency_bits = 0;
  std::uint32_t rate_bits = 0;
  double increment = 0.0;
  std::size_t level = 0;
  float fade = 0.0f;  // 0: the level alone
};

class WavetablePhaseSource {
 public:
  // [worker] LegacyPoint keeps the bank; Moment20 needs the plan, the prefilter
  // and the bank lookup (broken invariants otherwise) and drops the wavetable bank;
  // Reconstructed20 is a broken invariant.
  WavetablePhaseSource(std::shared_ptr<const PreparedWavetableBank> bank, float start_phase,
                       PhaseSourceLaw law, float sample_rate,
                       const dsp::SharedBacking<SourcePlan>* plan,
                       const dsp::SharedBacking<PrefilterKernel>* prefilter,
                       const MomentBankLookup* lookup);

  // [audio thread] The point law only; a moment source is a broken invariant.
  float render_frame(std::span<const float> inputs, std::span<const float> parameters,
                     float sample_rate) noexcept;

  // [audio thread] The moment law through the compiled bank's bound mixture (a bank
  // without one is a broken invariant once the checks pass); the point law returns its
  // point frame.
  std::expected<float, RenderFaultCause> render_checked_frame(
      std::span<const float> inputs, std::span<const float> parameters, float sample_rate,
      dsp::PhaseMixtureWorkTotals& tally) noexcept;

  // [audio thread] The same through `integrate(window, work)` (the mixture integration of
  // one sample).
  template <typename Integrate>
  std::expected<float, RenderFaultCause> render_checked_frame(std::span<const float> inputs,
                                                              std::span<const float> parameters,
                                                              float sample_rate,
                                                              dsp::PhaseMixtureWorkTotals& tally,
                                                              Integrate&& integrate) noexcept;

  // [audio thread] Point: the phase re-wrapped to the start; moment: the source restarts.
  void restart(float start_phase) noexcept;
  void copy_from_checkpoint(const WavetablePhaseSource& other) noexcept;

  PhaseSourceLaw law() const noexcept {
    return moment_ ? PhaseSourceLaw::Moment20 : PhaseSourceLaw::LegacyPoint;
  }
  double phase() const noexcept { return phase_; }
  const MomentPhaseSource* moment() const noexcept { return moment_.get(); }

 private:
  float render_point_frame(std::span<const float> inputs, std::span<const float> parameters,
                           float sample_rate) noexcept;
  const PointReadPlan& point_plan(float frequency, float sample_rate) noexcept;

  std::shared_ptr<const PreparedWavetableBank> bank_;
  double phase_ = 0.0;
  PhaseTuningCache tuning_;
  PointReadPlan plan_;  // of bank_, which never changes: checkpoints need not copy it
  std::unique_ptr<MomentPhaseSource> moment_;
};

template <typename Integrate>
std::expected<float, RenderFaultCause> WavetablePhaseSource::render_checked_frame(
    std::span<const float> in, std::span<const float> p, float sample_rate,
    dsp::PhaseMixtureWorkTotals& tally, Integrate&& integrate) noexcept {
  if (in.size() < 5 || p.size() < 8) invariant_failure("wavetable phase source: port counts");
  if (!moment_) return render_point_frame(in, p, sample_rate);
  MomentPhaseSource& m = *moment_;
  if (const std::uint8_t* code = std::get_if<std::uint8_t>(&m.lookup)) {
    return std::unexpected(RenderFaultCause{RenderFaultWavetablePreparation{*code}});
  }
  const CompiledMomentBank& bank = *std::get<0>(m.lookup);
  const float f = phase_source_frequency(m.tuning, in, p, sample_rate);
  const ControlRecord request{static_cast<double>(p[7]) * in[3], f, p[3], p[4] + in[4]};
  const double expected = static_cast<double>(m.source.runtime().sample_rate() * 32.0f);
  if (!(expected == bank.sample_rate)) {
    tally.add_work({});
    return std::unexpected(RenderFaultCause{
        RenderFaultPhase{MomentSourceLookupRateMismatch{expected, bank.sample_rate}}});
  }
  if (arithmetic_control_word() != 0x1F80u) {
    tally.add_work({});
    return std::unexpected(RenderFaultCause{RenderFaultPhase{MomentSourceUnsupportedArithmetic{}}});
  }
  const std::expected<SampleBound, MomentSourceError> r =
      m.source.render_sample(request, integrate, *m.scratch);
  if (!r) {
    tally.add_work(std::visit(
        [](const auto& e) -> dsp::PhaseMixtureWork {
          if constexpr (requires { e.work; }) {
            return e.work;
          } else {
            return {};
          }
        },
        r.error()));
    return std::unexpected(RenderFaultCause{RenderFaultPhase{r.error()}});
  }
  m.source.commit(*m.scratch);
  tally.add_work(r->work);
  const float v = static_cast<float>(r->value);
  if (!std::isfinite(v)) return std::unexpected(RenderFaultCause{RenderFaultNonfiniteSample{}});
  return v;
}

}  // namespace synth
