#pragma once
// The plain runtime of a phase-reconstructed sine source: each output sample is the sine
// at 32 sub-sample instants (carrier phase, phase modulation and level interpolated from a
// 20-sample control history), brought back to the output rate by the return path.

#include <array>
#include <cstdint>
#include <memory>

#include "dsp/memory/shared.h"
#include "synth/phase_reconstruction/decimation/substep.h"
#include "synth/phase_reconstruction/decimator/kernel.h"
#include "synth/phase_reconstruction/decimator/plain.h"
#include "synth/phase_reconstruction/source/history.h"

namespace synth {

// sin(2 pi x) over 1024 cells, each a cubic c0 + c1 s + c2 s^2 + c3 s^3 in s in [0, 1)
// through the samples at cells k - 1 .. k + 2.
struct SineTable {
  std::array<std::array<double, 4>, 1024> entries{};
  // 2 AVX2 and AVX-512F, 1 AVX, 0 baseline; every level reads the same values.
  std::uint8_t vector_level = 0;

  static SineTable build() noexcept;  // reads the processor feature word
  static SineTable build_for(std::uint32_t cpu_features) noexcept;
};

// sin(2 pi x) of 32 arguments in cycles from the table; a non-finite argument reads 0.
// [audio thread]
void packed_sine(const std::array<double, 32>& cycles, const SineTable& table,
                 std::array<double, 32>& out) noexcept;
// The portable form of the lookup above, which the table's level may replace by a wide
// one (oscillator_kernels.h) with the same bits. [audio thread]
void sine_lookup_packed(const std::array<double, 32>& cycles, const SineTable& table,
                        std::array<double, 32>& out) noexcept;

// What every voice of one source reads: the sub-step interpolation, the sine table and
// the return-path coefficients.
struct SourcePlan {
  LagrangeSubstepKernel moments;
  SineTable table;
  DecimatorKernel kernel;

  // The plan from its three parts alone, for the feature word given. [any thread]
  static SourcePlan assemble(std::uint32_t cpu_features) noexcept;
};

// The 32 sub-sample carrier phases (cycles), phase modulations (radians) and levels of
// the current sample from a 20-node window: with `steady` the carrier is the line
// time_9 + (k s) / 32, otherwise each channel is interpolated. [audio thread]
void source_moments(const LagrangeSubstepKernel& plan, const SubstepFrames& window, bool steady,
                    double step, SubstepBlocks& out) noexcept;

class SourceRuntime {
 public:
  // A rate outside [8000, 1536000] is clamped (non-finite: 48000); a start phase is
  // wrapped into [0, 1) (non-finite: 0). Takes one reference to the plan, aborting with
  // "shared strong-reference count overflow" when the count is already above 2^63 - 2;
  // allocates the zeroed return-path state. [any thread] but the audio thread
  SourceRuntime(float sample_rate, double initial_phase,
                const dsp::SharedBacking<SourcePlan>& plan);

  // One output sample; a non-finite twice-rate value is kept as 0 in the history ring.
  // Never allocates. [audio thread]
  double render_sample(const ControlRecord& record) noexcept;
  // The same with binary64 controls and frequency limits. [audio thread]
  double render_sample_binary64(const ControlRecord64& record) noexcept;

  // Restarts at a phase (non-finite: 0) wrapped into [0, 1): the history is emptied and
  // the return-path state zeroed. [audio thread]
  void reset_phase(double phase) noexcept;

  // The parts a certified render copies and commits.
  ControlHistory& history_mut() noexcept { return history_; }
  PlainReturnState& return_state_mut() noexcept { return *state_; }
  const SourcePlan& plan() const noexcept { return *plan_; }

  float sample_rate() const noexcept { return sample_rate_; }
  const ControlHistory& history() const noexcept { return history_; }
  const PlainReturnState& return_state() const noexcept { return *state_; }

 private:
  double render_from_history(double step) noexcept;

  dsp::SharedBacking<SourcePlan> plan_;
  std::unique_ptr<PlainReturnState> state_;
  ControlHistory history_;
  float sample_rate_ = 48000.0f;
};

}  // namespace synth
