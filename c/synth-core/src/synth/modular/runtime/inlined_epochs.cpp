// The binary64 epochs of a carrier voice whose planned nodes all take their frames inlined
// (the native Output and unison frames), without unit delays or history, into a legacy
// return: a block of frames' epochs in one loop. In a file of its own: written beside
// wide_epoch, the loop moved how the compiler lays out that epoch, which every other
// carrier preset takes.

#include <algorithm>
#include <array>

#include "cable_sums.h"
#include "native_steps.h"
#include "synth/modular_voice.h"
#include "voice_clock.h"

namespace synth {

bool ModularVoice::inlined_epochs_hold() const noexcept {
  // A current plan has a delay step for every unit delay of the layout.
  if (!carrier_ || carrier_has_history() || !wide_delay_steps_.empty()) return false;
  const Program* p = &*program_;
  if (wide_plan_tried_ != p || wide_plan_program_ != p) return false;
  return std::none_of(wide_steps_.begin(), wide_steps_.end(),
                      [](const WideNodeStep& step) { return step.inlined == InlinedFrame::None; });
}

void ModularVoice::render_inlined_frames(LegacyReturn& legacy, std::span<float> left,
                                         std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  constexpr std::size_t kBlock = GraphReturnStage::kBlockFrames;
  float sub_left[kBlock][4];
  float sub_right[kBlock][4];
  float gains[kBlock];
  float out_left[kBlock];
  float out_right[kBlock];
  std::size_t i = 0;
  while (i < n) {
    // render's frames in the same order of their own steps: whether the voice sounds, its
    // envelope, gain and fade decide how many frames the block has, and none of them reads
    // or writes what the epochs do, so the epochs of those frames follow in one loop.
    std::size_t m = 0;
    bool silent = false;
    bool faded = false;
    while (m < kBlock && i + m < n) {
      if (!sounding()) {
        silent = true;
        break;
      }
      const float e = amp_envelope_.next_level();
      gains[m] = amplitude_.gain(velocity_, e) * amplitude_.fade_gain;
      rendered_since_note_ = true;
      ++m;
      if (amplitude_.fading && amplitude_.fade_step()) {
        faded = true;
        break;
      }
    }
    inlined_epochs(sub_left, sub_right, m);
    legacy.render_frames(&sub_left[0][0], &sub_right[0][0], gains, m, out_left, out_right);
    for (std::size_t k = 0; k < m; ++k) {
      left[i + k] += out_left[k];
      right[i + k] += out_right[k];
    }
    i += m;
    if (faded) {
      reset();
      return;
    }
    if (silent) return;
  }
}

void ModularVoice::inlined_epochs(float (*sub_left)[4], float (*sub_right)[4],
                                  std::size_t frames) noexcept {
  // What holds for the render call: the program and its plan (a mapping swaps them between
  // calls), its tables and the carrier's lanes (no node frame resizes them), the note gate
  // and the exact sums. The views are taken once, where the compiler would load and bound
  // them again for every node.
  const Program& p = *program_;
  WideCarrier& c = *carrier_;
  const std::span<const WideNodeStep> steps(wide_steps_);
  const std::span<const WideInputStep> inputs_plan(wide_inputs_plan_.inputs);
  const std::span<const WideTerm> terms(wide_inputs_plan_.terms);
  const std::span<double> values(wide_inputs_plan_.values);
  const std::span<double> lanes(c.outputs);
  const std::span<NodeState> nodes(nodes_);
  const ExecutableNode* const layout = p.layout.nodes.data();
  const double gate = note_gate_ ? 1.0 : 0.0;
  const bool exact = p.document.precise_controls;
  const std::uint64_t output = wide_output_lane_;
  const std::uint32_t factor = factor_;
  PerformanceSignals& performance = pitch_.performance64;
  // As wide_epoch's unchecked epochs: once a step of the signals left them as they were,
  // they stay so for the rest of the call.
  bool settled = signals_settled_in_block_;
  for (std::size_t f = 0; f < frames; ++f) {
    std::fill(std::begin(sub_left[f]), std::end(sub_left[f]), 0.0f);
    std::fill(std::begin(sub_right[f]), std::end(sub_right[f]), 0.0f);
    for (std::uint32_t k = 0; k < factor; ++k) {
      const std::array<double, 4> signals =
          settled ? performance.settled_values : performance.next_four();
      settled = performance.settled;
      const double tuning = pitch_.tuning_value();
      if (tuning == 0.0 && pitch_.tuning_setpoint == 0.0 && equal_tempered_)
        pitch_.tuning_active = false;
      const double frequency = c.pitch.advance(signals[0], tuning);
      for (const WideNodeStep& step : steps) {
        NodeState& state = nodes[step.node];
        const std::span<double> inputs = values.subspan(step.first_input, step.input_count);
        if (step.step_count != 0)
          gather_planned(inputs_plan.subspan(step.first_step, step.step_count), terms, lanes,
                         frequency, gate, values, exact);
        const bool changed = !state.controls_settled() &&
                             state.refresh_controls(layout[step.node].modulation, lanes);
        const std::span<double> outputs = lanes.subspan(step.first_output, step.output_count);
        if (!inlined_frame(step.inlined, state, step.road, inputs, changed, outputs))
          inlined_fallback(step, inputs, changed, outputs, frequency, gate, signals);
      }
      advance_clock();
      sub_left[f][k] = static_cast<float>(lanes[output]);
      sub_right[f][k] = static_cast<float>(lanes[output + 1]);
    }
  }
  signals_settled_in_block_ = settled;
}

[[gnu::noinline]] void ModularVoice::inlined_fallback(
    const WideNodeStep& step, std::span<const double> inputs, bool changed,
    std::span<double> outputs, double frequency, double gate,
    const std::array<double, 4>& signals) noexcept {
  // The context wide_epoch builds before its nodes: nothing a node frame writes changes
  // the clock, the pitch or the velocity within an epoch, so it is the same here.
  WideCarrier& c = *carrier_;
  const MusicalClockTransport clock = clock_view();
  PerformanceFrame<double> performance;
  performance.transport = &clock;
  performance.lanes = {frequency,  c.pitch.pitch(), gate,       static_cast<double>(velocity_),
                       signals[1], signals[2],      signals[0], signals[3]};
  PerformanceFrame<float> narrow_performance{&clock, {}};
  for (std::size_t i = 0; i < narrow_performance.lanes.size(); ++i)
    narrow_performance.lanes[i] = static_cast<float>(performance.lanes[i]);
  // Unchecked frames neither read nor write the tally.
  dsp::PhaseMixtureWorkTotals tally{};
  const WideFrameContext frame{
      performance, narrow_performance, resources_rate_, c.scratch, node_outputs_, false, tally};
  if (nodes_[step.node].process_wide_frame(step.road, inputs, changed, step.clock_connected,
                                           outputs, frame))
    invariant_failure("ordinary graphs contain no checked source");
}

}  // namespace synth
