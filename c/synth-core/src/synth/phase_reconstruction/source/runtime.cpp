/*
 * Renders a phase-modulated sine oscillator at 32 substeps per output sample and decimates the
 * result to one value. Each render call first advances the control history, then expands its
 * twenty records into substep blocks, looks up the sine, scales it and runs the halving stages.
 * The kernels and sine table come from a shared plan built for a given set of CPU features, while
 * the history and filter states belong to each runtime and carry over between samples.
 */
#include "synth/phase_reconstruction/source/runtime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/cpu_features.h"
#include "dsp/invariant.h"
#include "synth/phase_reconstruction/oscillator_kernels.h"

namespace synth {

SineTable SineTable::build_for(std::uint32_t cpu_features) noexcept {
  SineTable table;
  // The highest level needs both feature bits; a processor with only one of them falls back to the
  // AVX test or to the plain loop.
  const bool avx512 =
      (cpu_features & base::kCpuAvx512f) != 0 && (cpu_features & base::kCpuAvx2) != 0;
  table.vector_level = avx512 ? 2 : (cpu_features & base::kCpuAvx) != 0 ? 1 : 0;
  const auto sample = [](int i) {
    // The neighbours reach one entry before the table and up to two after it, so -1 maps to 1023
    // and 1025 to 1.
    const int wrapped = (i + 1024) % 1024;
    return std::sin(static_cast<double>(wrapped) * 0.0009765625 * (2.0 * std::numbers::pi));
  };
  for (int k = 0; k < 1024; ++k) {
    const double y0 = sample(k - 1);
    const double y1 = sample(k);
    const double y2 = sample(k + 1);
    const double y3 = sample(k + 2);
    // Coefficients of the cubic through four neighbouring samples, in powers of the offset s from
    // y1: s = 0 returns y1 and s = 1 returns y2, so adjacent cells meet at their shared sample.
    table.entries[static_cast<std::size_t>(k)] = {
        y1,
        ((y0 / -3.0 + y2) - y1 * 0.5) - y3 / 6.0,
        (y0 + y2) * 0.5 - y1,
        (y1 - y2) * 0.5 + (y3 - y0) / 6.0,
    };
  }
  return table;
}

SineTable SineTable::build() noexcept {
  return build_for(base::cpu_features());
}

void packed_sine(const std::array<double, 32>& cycles, const SineTable& table,
                 std::array<double, 32>& out) noexcept {
  // Every form gives the same bits; the level was chosen from the cached feature word.
  if (table.vector_level == 2) return sine_lookup_avx512(cycles, table, out);
  if (table.vector_level == 1) return sine_lookup_avx(cycles, table, out);
  sine_lookup_packed(cycles, table, out);
}

void sine_lookup_packed(const std::array<double, 32>& cycles, const SineTable& table,
                        std::array<double, 32>& out) noexcept {
  for (std::size_t j = 0; j < 32; ++j) {
    const double x = cycles[j];
    // A non-finite argument yields silence and never reaches the integer conversion, which would
    // be undefined for it.
    if (!std::isfinite(x)) {
      out[j] = 0.0;
      continue;
    }
    // Arguments are in cycles, so only the fraction counts: -0.25 becomes 0.75, then 768.0, which
    // is index 768 with offset 0 and a sine of -1.
    double u = (x - std::floor(x)) * 1024.0;
    // For a tiny negative x the fraction rounds up to 1.0 and u to 1024; that is the same point of
    // the cycle as index 0.
    if (!(u < 1024.0)) u = 0.0;
    const auto i = static_cast<std::size_t>(u);
    if (i > 1023) dsp::invariant_failure("sine table index above 1023");
    const double s = u - static_cast<double>(i);
    const auto& c = table.entries[i];
    // This order of operations fixes the rounding, and the vector forms have to give the same
    // bits, so it cannot be rearranged here alone.
    out[j] = c[0] + s * (c[1] + s * (c[2] + s * c[3]));
  }
}

SourcePlan SourcePlan::assemble(std::uint32_t cpu_features) noexcept {
  // One feature word serves all three parts, so their vector levels are chosen from the same
  // information.
  return {LagrangeSubstepKernel::build_for(cpu_features), SineTable::build_for(cpu_features),
          DecimatorKernel::design_for(cpu_features)};
}

void source_moments(const LagrangeSubstepKernel& plan, const SubstepFrames& window, bool steady,
                    double step, SubstepBlocks& out) noexcept {
  plan.expand(window, steady, step, out);
}

namespace {

// The result is finite and at least 8000, so the history's division by the rate cannot meet zero
// or NaN.
float sanitised_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::clamp(rate, 8000.0f, 1536000.0f);
}

double wrapped_start(double phase) noexcept {
  if (!std::isfinite(phase)) return 0.0;
  const double r = std::fmod(phase, 1.0);
  return r < 0.0 ? r + 1.0 : r;
}

}  // namespace

SourceRuntime::SourceRuntime(float sample_rate, double initial_phase,
                             const dsp::SharedBacking<SourcePlan>& plan)
    : plan_(plan.clone()),
      state_(std::make_unique<PlainReturnState>()),
      sample_rate_(sanitised_rate(sample_rate)) {
  // Only the phase is set here; the records are filled by the first rendered sample.
  history_.phase = wrapped_start(initial_phase);
}

double SourceRuntime::render_sample(const ControlRecord& record) noexcept {
  // The advance must come first: its returned step is the one the newest record holds, and the
  // renderer compares the others against it.
  return render_from_history(ControlHistory::advance(history_, sample_rate_, record));
}

double SourceRuntime::render_sample_binary64(const ControlRecord64& record) noexcept {
  return render_from_history(ControlHistory::advance_binary64(history_, sample_rate_, record));
}

void SourceRuntime::reset_phase(double phase) noexcept {
  // The fresh history loses its records too, so the next sample rebuilds a constant past at the
  // new phase.
  history_ = ControlHistory{};
  history_.phase = wrapped_start(phase);
  *state_ = PlainReturnState{};
}

double SourceRuntime::render_from_history(double s) noexcept {
  const SourcePlan& plan = *plan_;
  const auto& records = history_.records;
  bool steady = true;
  for (const HistoryRecord& r : records) steady = steady && r.step == s;

  SubstepFrames frames{};
  // Equal steps allow the stored wrapped phases to be used, with the step passed alongside.
  // Otherwise the frames need continuous times, since a wrap from 0.9 to 0.1 would look like a
  // jump backwards.
  if (steady) {
    for (std::size_t i = 0; i < 20; ++i) frames[i][0] = records[i].phase;
  } else {
    const std::array<double, 20> time = unwrapped_history_times(history_);
    for (std::size_t i = 0; i < 20; ++i) frames[i][0] = time[i];
  }
  for (std::size_t i = 0; i < 20; ++i) {
    frames[i][1] = records[i].control_a;
    frames[i][2] = records[i].control_b;
  }
  SubstepBlocks moments;
  source_moments(plan.moments, frames, steady, s, moments);

  std::array<double, 32> arguments{};
  for (std::size_t j = 0; j < 32; ++j) {
    // The phase is in cycles and control_a in radians, so the division brings both to cycles: a
    // control value of pi adds half a cycle.
    arguments[j] = moments[0][j] + moments[1][j] / (2.0 * std::numbers::pi);
  }
  std::array<double, 32> sub{};
  packed_sine(arguments, plan.table, sub);
  // The amplitude is applied after the sine, from its own expanded block.
  for (std::size_t j = 0; j < 32; ++j) sub[j] = sub[j] * moments[2][j];

  std::array<double, 16> h1{};
  std::array<double, 8> h2{};
  std::array<double, 4> h3{};
  std::array<double, 2> h4{};
  const auto& c = plan.kernel.halfband;
  // Each stage halves the count, from 32 to 16, 8, 4 and 2, and keeps its own state, so the states
  // must not be swapped.
  PlainDecimator::halfband_stage(state_->stages[0], c, sub, h1);
  PlainDecimator::halfband_stage(state_->stages[1], c, h1, h2);
  PlainDecimator::halfband_stage(state_->stages[2], c, h2, h3);
  PlainDecimator::halfband_stage(state_->stages[3], c, h3, h4);
  // Non-finite values are replaced by zero before they enter the history, where they would
  // otherwise affect later samples too.
  const auto window = PlainDecimator::push_history(*state_, std::isfinite(h4[0]) ? h4[0] : 0.0,
                                                   std::isfinite(h4[1]) ? h4[1] : 0.0);
  return PlainDecimator::final_stage(plan.kernel.vector_level, plan.kernel, window);
}

}  // namespace synth
