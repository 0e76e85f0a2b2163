// The voice render loop in its four instances (mono or poly pitch law, with or without
// the gate history), chosen once per block, and the binary64 epoch of carrier voices.
// The internal-frame steps are written once and shared by every instance.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "cable_sums.h"
#include "frame_sums.h"
#include "native_steps.h"
#include "synth/input_gathering.h"
#include "synth/modular_voice.h"
#include "synth/numeric.h"
#include "voice_clock.h"

namespace synth {
namespace {

float held_value(const float x) noexcept {
  return std::isfinite(x) ? std::clamp(x, -1000000.0f, 1000000.0f) : 0.0f;
}

double held_value(const double x) noexcept {
  return std::isfinite(x) ? std::clamp(x, -1000000.0, 1000000.0) : 0.0;
}

template <typename T>
std::span<T> lane_range(std::vector<T>& lanes, std::uint64_t base, std::uint64_t count) noexcept {
  if (base > lanes.size() || count > lanes.size() - base)
    invariant_failure("index out of bounds: output lanes");
  return std::span<T>(lanes).subspan(base, count);
}

template <typename T>
std::span<T> scratch_of(std::vector<T>& scratch, std::size_t count) noexcept {
  if (count > scratch.size()) invariant_failure("index out of bounds: input scratch");
  return std::span<T>(scratch).first(count);
}

}  // namespace

template <bool Timed>
void ModularVoice::gather(std::size_t index, const ExecutableNode& node, float frequency,
                          float gate, std::span<float> inputs) const noexcept {
  if constexpr (Timed) {
    gate_history_->evaluate_inputs(timing_inputs_.at(index), node_outputs_, frequency, gate,
                                   inputs);
  } else {
    gather_inputs(node.inputs, node_outputs_, frequency, gate, inputs);
  }
}

template <bool Timed>
std::optional<VoiceNodeFault> ModularVoice::internal_frame(
    float frequency, const std::array<float, 4>& values,
    dsp::PhaseMixtureWorkTotals* tally) noexcept {
  const Program& p = *program_;
  const CompiledLayout& layout = p.layout;
  const float gate = note_gate_ ? 1.0f : 0.0f;
  const MusicalClockTransport clock = clock_view();
  PerformanceFrame<float> frame;
  frame.transport = &clock;
  frame.lanes = {frequency, pitch_.note_number, gate,      velocity_,
                 values[1], values[2],          values[0], values[3]};

  if constexpr (Timed) {
    if (!gate_history_) invariant_failure("timed loop owns transport");
    if (!layout.timing) invariant_failure("compiled transport");
    GateHistory& h = *gate_history_;
    if (h.gate_base) h.values.at(*h.gate_base + h.cursor) = gate;
  }

  // The lines a node's outputs feed take this frame's values at the head.
  auto record = [&](std::size_t node) noexcept {
    if constexpr (Timed) {
      GateHistory& h = *gate_history_;
      for (const auto& [source, base] : history_recordings_.at(node)) {
        h.values.at(base + h.cursor) = node_outputs_.at(source);
      }
    }
  };

  for (const std::uint64_t d : layout.unit_delays) {
    const UnitDelayRuntime* held = std::get_if<UnitDelayRuntime>(&nodes_.at(d).runtime);
    node_outputs_.at(layout.nodes.at(d).first_output) = held ? held->value : 0.0f;
    record(d);
  }

  for (const std::uint64_t i : layout.order) {
    const ExecutableNode& node = layout.nodes.at(i);
    NodeState& state = nodes_.at(i);
    const std::span<float> inputs = scratch_of(input_scratch_, node.inputs.size());
    gather<Timed>(i, node, frequency, gate, inputs);
    const bool changed =
        state.refresh_controls(node.modulation, std::span<const float>(node_outputs_));
    const std::span<float> outputs =
        lane_range(node_outputs_, node.first_output, node.output_count);
    if (tally == nullptr) {
      state.process_frame(inputs, changed, frame, node.clock_connected, resources_rate_, outputs);
    } else if (const std::optional<RenderFaultCause> fault =
                   state.process_checked_frame(inputs, changed, frame, node.clock_connected,
                                               resources_rate_, outputs, *tally)) {
      return VoiceNodeFault{node.id.value, *fault};
    }
    record(i);
  }

  for (const std::uint64_t d : layout.unit_delays) {
    const ExecutableNode& node = layout.nodes.at(d);
    if (node.inputs.empty()) invariant_failure("index out of bounds: delay input");
    const std::span<float> inputs = scratch_of(input_scratch_, node.inputs.size());
    gather<Timed>(d, node, frequency, gate, inputs);
    if (UnitDelayRuntime* held = std::get_if<UnitDelayRuntime>(&nodes_.at(d).runtime)) {
      held->value = held_value(inputs[0]);
    }
  }

  if constexpr (Timed) gate_history_->cursor = (gate_history_->cursor + 1) & gate_history_->mask;
  advance_clock();
  return std::nullopt;
}

template <bool Mono, bool Timed>
void ModularVoice::graph_subsamples(float* sub_left, float* sub_right,
                                    dsp::PhaseMixtureWorkTotals& tally) noexcept {
  if (carrier_) {
    // A carrier's epochs; whether it keeps a history holds for the voice.
    const bool history = carrier_has_history();
    for (std::uint32_t k = 0; k < factor_; ++k) {
      const WideFrame f =
          history ? wide_epoch<true>(tally, false) : wide_epoch<false>(tally, false);
      if (!f) invariant_failure("ordinary graphs contain no checked source");
      sub_left[k] = f->first;
      sub_right[k] = f->second;
    }
    return;
  }
  const Program& p = *program_;
  const std::uint64_t output_base = p.layout.nodes.at(p.record.output_index).first_output;
  for (std::uint32_t k = 0; k < factor_; ++k) {
    std::array<float, 4> values{};
    const float frequency = pitch_.step(Mono, equal_tempered_, values);
    (void)internal_frame<Timed>(frequency, values, nullptr);
    sub_left[k] = node_outputs_.at(output_base);
    sub_right[k] = node_outputs_.at(output_base + 1);
  }
}

template <bool Mono, bool Timed>
void ModularVoice::render_frames(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  // Unchecked frames neither read nor write the tally, so one serves every frame.
  dsp::PhaseMixtureWorkTotals tally{};
  if (LegacyReturn* legacy = graph_return_.legacy_frames()) {
    // Each frame's graph writes the factor's sub-samples, which the return reads.
    legacy_blocks(*legacy, left, right,
                  [&](float(*sub_left)[4], float(*sub_right)[4], std::size_t m) {
                    for (std::size_t k = 0; k < m; ++k)
                      graph_subsamples<Mono, Timed>(sub_left[k], sub_right[k], tally);
                  });
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!sounding()) return;
    float sub_left[4] = {};
    float sub_right[4] = {};
    graph_subsamples<Mono, Timed>(sub_left, sub_right, tally);
    const float e = amp_envelope_.next_level();
    const float gain = amplitude_.gain(velocity_, e);
    const auto [l, r] = graph_return_.render_frame(sub_left, sub_right, gain, amplitude_.fade_gain);
    rendered_since_note_ = true;
    if (amplitude_.fading && amplitude_.fade_step()) {
      left[i] += l;
      right[i] += r;
      reset();
      return;
    }
    left[i] += l;
    right[i] += r;
  }
}

void ModularVoice::render(std::span<float> left, std::span<float> right) noexcept {
  take_broadcast_targets();
  signals_settled_in_block_ = false;
  // A plan of inlined frames only takes its epochs a block of frames at a time.
  if (carrier_ && render_inlined_frames(left, right)) return;
  const bool mono = pitch_.glide.has_value();
  const bool timed = gate_history_.has_value();
  if (mono) {
    timed ? render_frames<true, true>(left, right) : render_frames<true, false>(left, right);
  } else {
    timed ? render_frames<false, true>(left, right) : render_frames<false, false>(left, right);
  }
}

template <bool Mono, bool Timed>
CheckedFrame ModularVoice::checked_frame(float& left, float& right,
                                         dsp::PhaseMixtureWorkTotals& tally) noexcept {
  const Program& p = *program_;
  const std::uint64_t output_base = p.layout.nodes.at(p.record.output_index).first_output;
  float sub_left[4] = {};
  float sub_right[4] = {};
  for (std::uint32_t k = 0; k < factor_; ++k) {
    const auto lane = static_cast<std::uint8_t>(k);
    if (carrier_) {
      const WideFrame f = render_wide_epoch(tally, carrier_has_history(), true);
      if (!f) return std::unexpected(CheckedFrameFault{f.error().node, lane, f.error().cause});
      sub_left[k] = f->first;
      sub_right[k] = f->second;
      continue;
    }
    std::array<float, 4> values{};
    const float frequency = pitch_.step(Mono, equal_tempered_, values);
    if (const std::optional<VoiceNodeFault> fault =
            internal_frame<Timed>(frequency, values, &tally))
      return std::unexpected(CheckedFrameFault{fault->node, lane, fault->cause});
    sub_left[k] = node_outputs_.at(output_base);
    sub_right[k] = node_outputs_.at(output_base + 1);
  }
  const float e = amp_envelope_.next_level();
  const float gain = amplitude_.gain(velocity_, e);
  const auto [l, r] = graph_return_.render_frame(sub_left, sub_right, gain, amplitude_.fade_gain);
  if (amplitude_.fading && amplitude_.fade_step()) reset();
  left = l;
  right = r;
  if (sounding()) rendered_since_note_ = true;
  return true;
}

CheckedFrame ModularVoice::render_checked_frame(float& left, float& right,
                                                dsp::PhaseMixtureWorkTotals& tally) noexcept {
  if (!sounding()) return false;
  take_broadcast_targets();
  const bool mono = pitch_.glide.has_value();
  const bool timed = gate_history_.has_value();
  if (mono) {
    return timed ? checked_frame<true, true>(left, right, tally)
                 : checked_frame<true, false>(left, right, tally);
  }
  return timed ? checked_frame<false, true>(left, right, tally)
               : checked_frame<false, false>(left, right, tally);
}

WideFrame ModularVoice::render_wide_epoch(dsp::PhaseMixtureWorkTotals& tally, bool history,
                                          bool checked) noexcept {
  return history ? wide_epoch<true>(tally, checked) : wide_epoch<false>(tally, checked);
}

bool ModularVoice::wide_plan_has_room(const Program& p) const noexcept {
  WideInputCounts need;
  for (const std::span<const std::uint64_t> nodes :
       {std::span<const std::uint64_t>(p.layout.order),
        std::span<const std::uint64_t>(p.layout.unit_delays)}) {
    for (const std::uint64_t i : nodes) {
      if (i >= p.layout.nodes.size()) return false;
      const WideInputCounts n = wide_input_counts(p.layout.nodes[i].inputs);
      need.values += n.values;
      need.steps += n.steps;
      need.terms += n.terms;
    }
  }
  return p.layout.order.size() <= wide_steps_.capacity() &&
         p.layout.unit_delays.size() <= wide_delay_steps_.capacity() &&
         need.values <= wide_inputs_plan_.values.capacity() &&
         need.steps <= wide_inputs_plan_.inputs.capacity() &&
         need.terms <= wide_inputs_plan_.terms.capacity();
}

void ModularVoice::plan_wide_epoch(bool may_allocate) {
  wide_plan_program_ = nullptr;
  wide_plan_tried_ = &*program_;
  if (!carrier_) return;
  const Program& p = *program_;
  if (!may_allocate && !wide_plan_has_room(p)) return;
  wide_steps_.clear();
  wide_delay_steps_.clear();
  wide_inputs_plan_.inputs.clear();
  wide_inputs_plan_.terms.clear();
  wide_inputs_plan_.values.clear();
  const CompiledLayout& layout = p.layout;
  const std::size_t lanes = carrier_->outputs.size();
  // A layout that breaks a bound is left unplanned: the unplanned road reports it where
  // the frame reaches it.
  for (const std::uint64_t i : layout.order) {
    if (i >= layout.nodes.size() || i >= nodes_.size()) return;
    const ExecutableNode& node = layout.nodes[i];
    if (node.inputs.size() > wide_inputs_.size()) return;
    if (node.first_output > lanes || node.output_count > lanes - node.first_output) return;
    WideNodeStep step;
    step.node = i;
    step.first_input = static_cast<std::uint32_t>(wide_inputs_plan_.values.size());
    step.input_count = static_cast<std::uint32_t>(node.inputs.size());
    step.first_step = static_cast<std::uint32_t>(wide_inputs_plan_.inputs.size());
    step.first_output = node.first_output;
    step.output_count = node.output_count;
    step.road = nodes_[i].wide_road(node.output_count);
    step.clock_connected = node.clock_connected;
    step.inlined =
        planned_inlined_frame(nodes_[i], step.road, node.inputs.size(), node.output_count);
    if (!append_wide_inputs(wide_inputs_plan_, node.inputs, lanes)) return;
    step.step_count = static_cast<std::uint32_t>(wide_inputs_plan_.inputs.size() - step.first_step);
    wide_steps_.push_back(step);
  }
  // A delay without inputs is left to the unplanned road, which stops where it is captured.
  for (const std::uint64_t d : layout.unit_delays) {
    if (d >= layout.nodes.size() || d >= nodes_.size()) return;
    const ExecutableNode& node = layout.nodes[d];
    if (node.inputs.empty()) return;
    WideNodeStep step;
    step.node = d;
    step.first_input = static_cast<std::uint32_t>(wide_inputs_plan_.values.size());
    step.input_count = static_cast<std::uint32_t>(node.inputs.size());
    step.first_step = static_cast<std::uint32_t>(wide_inputs_plan_.inputs.size());
    if (!append_wide_inputs(wide_inputs_plan_, node.inputs, lanes)) return;
    step.step_count = static_cast<std::uint32_t>(wide_inputs_plan_.inputs.size() - step.first_step);
    wide_delay_steps_.push_back(step);
  }
  if (p.record.output_index >= layout.nodes.size()) return;
  const std::uint64_t output = layout.nodes[p.record.output_index].first_output;
  if (output >= lanes || lanes - output < 2) return;
  wide_output_lane_ = output;
  wide_plan_program_ = &p;
}

// What every node of one binary64 epoch reads alike besides the performance.
struct ModularVoice::WideEpochFrame {
  double frequency = 0.0;
  double gate = 0.0;
  bool exact = false;
};

template <bool History>
void ModularVoice::record_wide(std::size_t node) noexcept {
  // The lines a node's outputs feed take this frame's values at the head.
  if constexpr (History) {
    WideCarrier& c = *carrier_;
    for (const auto& [source, base] : history_recordings_.at(node)) {
      c.history.at(base + wide_head_) = c.outputs.at(source);
    }
  }
}

template <bool History>
void ModularVoice::gather_wide(const WideEpochFrame& e, std::size_t index,
                               std::span<double> inputs) noexcept {
  const WideCarrier& c = *carrier_;
  const ExecutableNode& node = program_->layout.nodes.at(index);
  if constexpr (History) {
    const HistoryRing ring{c.history, wide_head_, wide_mask_};
    const HistoryRing gate_line{
        c.timing ? std::span<const double>(*c.timing) : std::span<const double>(), wide_head_,
        wide_mask_};
    gather_inputs_with_history(node.inputs, c.outputs, e.frequency, e.gate, inputs, &ring,
                               wide_delays_.at(index), std::nullopt, e.exact,
                               c.timing ? &gate_line : nullptr);
  } else {
    gather_inputs_wide(node.inputs, c.outputs, e.frequency, e.gate, inputs, e.exact);
  }
}

// Inlined: these run for every node of every frame.
template <bool History>
[[gnu::always_inline]] inline std::span<double> ModularVoice::planned_wide_inputs(
    const WideEpochFrame& e, const WideNodeStep& step, bool& changed) noexcept {
  WideCarrier& c = *carrier_;
  const std::span<const double> lanes(c.outputs);
  NodeState& state = nodes_[step.node];
  std::span<double> inputs;
  if constexpr (History) {
    inputs = std::span<double>(wide_inputs_).first(step.input_count);
    gather_wide<History>(e, step.node, inputs);
  } else {
    const std::span<double> values(wide_inputs_plan_.values);
    inputs = values.subspan(step.first_input, step.input_count);
    gather_planned_wide(std::span<const WideInputStep>(wide_inputs_plan_.inputs)
                            .subspan(step.first_step, step.step_count),
                        wide_inputs_plan_.terms, lanes, e.frequency, e.gate, values, e.exact);
  }
  changed = !state.controls_settled() &&
            state.refresh_controls(program_->layout.nodes[step.node].modulation, lanes);
  return inputs;
}

[[gnu::always_inline]] inline std::span<double> ModularVoice::planned_wide_outputs(
    const WideNodeStep& step) noexcept {
  return std::span<double>(carrier_->outputs).subspan(step.first_output, step.output_count);
}

// Inlined into the epoch: a call here costs as much as the frame's Output.
template <bool History>
[[gnu::always_inline]] inline std::optional<VoiceNodeFault> ModularVoice::planned_wide_nodes(
    const WideEpochFrame& e, const WideFrameContext& frame) noexcept {
  if constexpr (!History) {
    // The plan's tables and the carrier's lanes are read through views taken once an
    // epoch: no node frame resizes them, and the compiler cannot know that across the
    // calls, so it would load and bound them again for every node.
    const std::span<const WideNodeStep> steps(wide_steps_);
    const std::span<const WideInputStep> inputs_plan(wide_inputs_plan_.inputs);
    const std::span<const WideTerm> terms(wide_inputs_plan_.terms);
    const std::span<double> values(wide_inputs_plan_.values);
    const std::span<double> lanes(carrier_->outputs);
    const std::span<NodeState> nodes(nodes_);
    const ExecutableNode* const layout = program_->layout.nodes.data();
    const double frequency = e.frequency;
    const double gate = e.gate;
    const bool exact = e.exact;
    for (const WideNodeStep& step : steps) {
      NodeState& state = nodes[step.node];
      const std::span<double> inputs = values.subspan(step.first_input, step.input_count);
      if (step.step_count != 0)
        gather_planned(inputs_plan.subspan(step.first_step, step.step_count), terms, lanes,
                       frequency, gate, values, exact);
      const bool changed =
          !state.controls_settled() && state.refresh_controls(layout[step.node].modulation, lanes);
      const std::span<double> outputs = lanes.subspan(step.first_output, step.output_count);
      if (step.inlined != InlinedFrame::None &&
          inlined_frame(step.inlined, state, step.road, inputs, changed, outputs))
        continue;
      const std::optional<RenderFaultCause> fault = state.process_wide_frame(
          step.road, inputs, changed, step.clock_connected, outputs, frame);
      if (fault) return VoiceNodeFault{layout[step.node].id.value, *fault};
    }
    return std::nullopt;
  }
  for (const WideNodeStep& step : wide_steps_) {
    bool changed = false;
    const std::span<double> inputs = planned_wide_inputs<History>(e, step, changed);
    const std::optional<RenderFaultCause> fault = nodes_[step.node].process_wide_frame(
        step.road, inputs, changed, step.clock_connected, planned_wide_outputs(step), frame);
    if (fault) return VoiceNodeFault{program_->layout.nodes[step.node].id.value, *fault};
    record_wide<History>(step.node);
  }
  return std::nullopt;
}

template <bool History>
std::optional<VoiceNodeFault> ModularVoice::unplanned_wide_nodes(
    const WideEpochFrame& e, const WideFrameContext& frame) noexcept {
  const CompiledLayout& layout = program_->layout;
  WideCarrier& c = *carrier_;
  for (const std::uint64_t i : layout.order) {
    const ExecutableNode& node = layout.nodes.at(i);
    NodeState& state = nodes_.at(i);
    const std::span<double> inputs = scratch_of(wide_inputs_, node.inputs.size());
    gather_wide<History>(e, i, inputs);
    const bool changed =
        state.refresh_controls(node.modulation, std::span<const double>(c.outputs));
    const std::span<double> outputs = lane_range(c.outputs, node.first_output, node.output_count);
    const std::optional<RenderFaultCause> fault = state.process_wide_frame(
        state.wide_road(outputs.size()), inputs, changed, node.clock_connected, outputs, frame);
    if (fault) return VoiceNodeFault{node.id.value, *fault};
    record_wide<History>(i);
  }
  return std::nullopt;
}

template <bool History>
[[gnu::always_inline]] inline ModularVoice::WideEpochFrame ModularVoice::begin_wide_epoch(
    std::array<double, 4>& signals, bool signals_settled) noexcept {
  const Program& p = *program_;
  const CompiledLayout& layout = p.layout;
  signals =
      signals_settled ? pitch_.performance64.settled_values : pitch_.performance64.next_four();
  const double tuning = pitch_.tuning_value();
  if (tuning == 0.0 && pitch_.tuning_setpoint == 0.0 && equal_tempered_)
    pitch_.tuning_active = false;
  if (!carrier_) invariant_failure("construction bound wide graph");
  WideCarrier& c = *carrier_;
  const WideEpochFrame e{c.pitch.advance(signals[0], tuning), note_gate_ ? 1.0 : 0.0,
                         p.document.precise_controls};

  if constexpr (History) {
    if (c.history.empty() && !c.timing) invariant_failure("wide transport");
    if (!layout.timing) invariant_failure("compiled wide timing");
    // The note gate's line walks with the history head.
    if (c.timing) c.timing->at(wide_head_) = e.gate;
  }

  for (const std::uint64_t d : layout.unit_delays) {
    NodeRuntime& r = nodes_.at(d).runtime;
    double held = 0.0;
    if (const UnitDelayRuntime* u = std::get_if<UnitDelayRuntime>(&r)) held = u->value;
    if (WideValueNode* w = std::get_if<WideValueNode>(&r); w && w->delay())
      held = w->delay()->delayed;
    c.outputs.at(layout.nodes.at(d).first_output) = held;
    record_wide<History>(d);
  }
  return e;
}

[[gnu::always_inline]] inline std::array<double, 8> ModularVoice::performance_lanes(
    const WideEpochFrame& e, const std::array<double, 4>& signals) const noexcept {
  const WideCarrier& c = *carrier_;
  return {e.frequency, c.pitch.pitch(), e.gate,     static_cast<double>(velocity_),
          signals[1],  signals[2],      signals[0], signals[3]};
}

template <bool History>
[[gnu::always_inline]] inline std::pair<float, float> ModularVoice::end_wide_epoch(
    const WideEpochFrame& e) noexcept {
  const Program& p = *program_;
  const CompiledLayout& layout = p.layout;
  WideCarrier& c = *carrier_;
  bool planned = false;
  if constexpr (!History) planned = wide_plan_program_ == &p;
  if (planned) {
    // The planned captures: the same gathering as the unplanned road below, in the delay
    // list's order.
    for (const WideNodeStep& step : wide_delay_steps_) {
      if (step.step_count != 0)
        gather_planned_wide(std::span<const WideInputStep>(wide_inputs_plan_.inputs)
                                .subspan(step.first_step, step.step_count),
                            wide_inputs_plan_.terms, c.outputs, e.frequency, e.gate,
                            wide_inputs_plan_.values, e.exact);
      const double x = wide_inputs_plan_.values[step.first_input];
      NodeRuntime& r = nodes_[step.node].runtime;
      if (WideValueNode* w = std::get_if<WideValueNode>(&r); w && w->delay()) {
        w->delay()->delayed = held_value(x);
      } else if (UnitDelayRuntime* u = std::get_if<UnitDelayRuntime>(&r)) {
        u->value = held_value(static_cast<float>(x));
      }
    }
  } else {
    for (const std::uint64_t d : layout.unit_delays) {
      const ExecutableNode& node = layout.nodes.at(d);
      if (node.inputs.empty()) invariant_failure("index out of bounds: delay input");
      const std::span<double> inputs = scratch_of(wide_inputs_, node.inputs.size());
      gather_wide<History>(e, d, inputs);
      NodeRuntime& r = nodes_.at(d).runtime;
      if (WideValueNode* w = std::get_if<WideValueNode>(&r); w && w->delay()) {
        w->delay()->delayed = held_value(inputs[0]);
      } else if (UnitDelayRuntime* u = std::get_if<UnitDelayRuntime>(&r)) {
        u->value = held_value(static_cast<float>(inputs[0]));
      }
    }
  }

  if constexpr (History) {
    wide_head_ = (wide_head_ + 1) & wide_mask_;
  }
  advance_clock();
  if (planned) {
    return std::pair<float, float>{static_cast<float>(c.outputs[wide_output_lane_]),
                                   static_cast<float>(c.outputs[wide_output_lane_ + 1])};
  }
  const std::uint64_t b = layout.nodes.at(p.record.output_index).first_output;
  return std::pair<float, float>{static_cast<float>(c.outputs.at(b)),
                                 static_cast<float>(c.outputs.at(b + 1))};
}

template <bool History>
WideFrame ModularVoice::wide_epoch(dsp::PhaseMixtureWorkTotals& tally, bool checked) noexcept {
  const Program& p = *program_;
  std::array<double, 4> signals;
  // As in lockstep: a step of the performance signals that left them as they were leaves
  // them so until the host writes them, between render calls (render clears the flag); a
  // checked epoch compares and clears it.
  const WideEpochFrame e =
      begin_wide_epoch<History>(signals, !checked && signals_settled_in_block_);
  signals_settled_in_block_ = !checked && pitch_.performance64.settled;
  WideCarrier& c = *carrier_;
  const MusicalClockTransport clock = clock_view();
  PerformanceFrame<double> performance;
  performance.transport = &clock;
  performance.lanes = performance_lanes(e, signals);
  // Every binary32 node of the frame reads the same rounded lanes.
  PerformanceFrame<float> narrow_performance{&clock, {}};
  for (std::size_t i = 0; i < narrow_performance.lanes.size(); ++i)
    narrow_performance.lanes[i] = static_cast<float>(performance.lanes[i]);
  const WideFrameContext frame{
      performance, narrow_performance, resources_rate_, c.scratch, node_outputs_, checked, tally};
  // A program a mapping swapped in is planned once, where the plan's room holds it.
  if (wide_plan_tried_ != &p) plan_wide_epoch(false);
  const std::optional<VoiceNodeFault> fault = wide_plan_program_ == &p
                                                  ? planned_wide_nodes<History>(e, frame)
                                                  : unplanned_wide_nodes<History>(e, frame);
  if (fault) return std::unexpected(*fault);
  return end_wide_epoch<History>(e);
}

// One voice's epoch in a lockstep group between its beginning and its end: what every
// node reads alike, as wide_epoch keeps it.
struct ModularVoice::WideEpoch {
  WideEpochFrame e;
  MusicalClockTransport clock;
  PerformanceFrame<double> performance;
  PerformanceFrame<float> narrow_performance;
  std::optional<WideFrameContext> frame;
};

void ModularVoice::begin_lockstep_epoch(WideEpoch& w, dsp::PhaseMixtureWorkTotals& tally,
                                        bool frames) noexcept {
  std::array<double, 4> signals;
  // A step of the performance signals that left them as they were leaves them so until the
  // host writes them (a note, a reset), which it does between blocks: the rest of the
  // block gives the same values without the comparison.
  w.e = begin_wide_epoch<false>(signals, lockstep_signals_settled_);
  lockstep_signals_settled_ = pitch_.performance64.settled;
  w.clock = clock_view();
  w.performance.transport = &w.clock;
  w.performance.lanes = performance_lanes(w.e, signals);
  // Lanes read nothing of the frame but the note.
  if (!frames) return;
  w.narrow_performance.transport = &w.clock;
  for (std::size_t i = 0; i < w.narrow_performance.lanes.size(); ++i)
    w.narrow_performance.lanes[i] = static_cast<float>(w.performance.lanes[i]);
  w.frame.emplace(w.performance, w.narrow_performance, resources_rate_, carrier_->scratch,
                  node_outputs_, false, tally);
}

// --- voices in lockstep ---

bool ModularVoice::lockstep_ready() noexcept {
  if (pitch_.glide.has_value() || gate_history_.has_value() || !carrier_ || carrier_has_history())
    return false;
  const Program& p = *program_;
  if (wide_plan_tried_ != &p) plan_wide_epoch(false);
  return wide_plan_program_ == &p;
}

bool ModularVoice::lockstep_with(const ModularVoice& first) const noexcept {
  return &*program_ == &*first.program_ && factor_ == first.factor_ &&
         wide_steps_.size() == first.wide_steps_.size() &&
         (graph_return_.decimated() == nullptr) == (first.graph_return_.decimated() == nullptr);
}

bool ModularVoice::has_lane_nodes() const noexcept {
  // Only the ladder gains enough across voices to pay for the frame-by-frame order: other
  // lane nodes run in lanes where a ladder brought their voices together.
  for (const WideNodeStep& step : wide_steps_) {
    if (step.road.variant == 14 && nodes_[step.node].runs_in_lanes(step.road)) return true;
  }
  return false;
}

// What a lockstep group's epochs share through a block: which node steps run across its
// voices (process_wide_lanes), asked once, and room for an epoch's views of each voice, made
// once. A node's state and road change only where a program or a state is swapped in,
// between blocks; taken for the group a block starts with, the answers hold for every part
// of that group (a step all of the group may run in lanes, any of its voices may).
struct ModularVoice::LockstepBlock {
  static constexpr std::size_t kSteps = 64;
  std::array<bool, kSteps> lanes{};
  std::size_t known = 0;  // the steps answered above; the others are asked every epoch
  VoiceGathering gathering[kLockstepVoices];
  std::span<double> outputs[kLockstepVoices];
  WideLane lane[kLockstepVoices];

  static bool ask(std::span<ModularVoice* const> group, std::size_t s) noexcept {
    for (const ModularVoice* voice : group) {
      const WideNodeStep& step = voice->wide_steps_[s];
      if (!voice->nodes_[step.node].runs_in_lanes(step.road)) return false;
    }
    return true;
  }

  bool frames = true;  // some step runs voice by voice, through process_wide_frame

  // The lanes of the first kKeptSteps steps that run in lanes, for the voices in `kept` in
  // their order (each voice's state, inputs and outputs: no node frame resizes them; the
  // note is written every epoch), made again where the group changes.
  static constexpr std::size_t kKeptSteps = 8;
  WideLane kept_lanes[kKeptSteps][kLockstepVoices];
  // Whether a kept step's lanes read the note (only the ladder's do): the others' notes are
  // left as they are.
  std::array<bool, kKeptSteps> kept_note{};
  ModularVoice* kept[kLockstepVoices] = {};
  std::size_t kept_count = 0;

  // The steps whose inputs are all the note's frequency or gate unwired (bit s): while every
  // voice's frequency and gate keep their bits from one epoch to the next, such a step's
  // gathered values do too, so they are not gathered again. Each voice's gathered values are
  // its own and only its epochs write them; `regather` makes the next epoch gather every
  // step (the block's first, and one after the group changed, whose views then name other
  // voices).
  std::uint64_t note_inputs = 0;
  bool regather = true;

  void keep(std::span<ModularVoice* const> group) noexcept {
    if (group.size() == kept_count && std::equal(group.begin(), group.end(), kept)) return;
    regather = true;
    kept_count = group.size();
    std::copy(group.begin(), group.end(), kept);
    // Each voice's lanes and values for the gathering; the epoch writes its frequency and
    // gate.
    for (std::size_t v = 0; v < group.size(); ++v) {
      outputs[v] = std::span<double>(group[v]->carrier_->outputs);
      gathering[v].lanes = outputs[v];
      gathering[v].values = std::span<double>(group[v]->wide_inputs_plan_.values);
    }
    for (std::size_t s = 0; s < std::min(kKeptSteps, known); ++s) {
      if (!lanes[s]) continue;
      const ModularVoice& lead = *group[0];
      kept_note[s] = lead.nodes_[lead.wide_steps_[s].node].runtime.index() == 14;
      for (std::size_t v = 0; v < group.size(); ++v) {
        ModularVoice& voice = *group[v];
        const WideNodeStep& step = voice.wide_steps_[s];
        kept_lanes[s][v] = {&voice.nodes_[step.node],
                            std::span<const double>(voice.wide_inputs_plan_.values)
                                .subspan(step.first_input, step.input_count),
                            std::span<double>(voice.carrier_->outputs)
                                .subspan(step.first_output, step.output_count),
                            0.0};
      }
    }
  }

  explicit LockstepBlock(std::span<ModularVoice* const> group) noexcept {
    const std::size_t steps = group[0]->wide_steps_.size();
    known = std::min(kSteps, steps);
    frames = known < steps;
    const ModularVoice& lead = *group[0];
    for (std::size_t s = 0; s < known; ++s) {
      lanes[s] = ask(group, s);
      frames = frames || !lanes[s];
      const WideNodeStep& step = lead.wide_steps_[s];
      const std::span<const WideInputStep> inputs =
          std::span<const WideInputStep>(lead.wide_inputs_plan_.inputs)
              .subspan(step.first_step, step.step_count);
      if (std::all_of(inputs.begin(), inputs.end(), [](const WideInputStep& input) {
            return input.count == 0 && (input.unconnected == 1 || input.unconnected == 2);
          }))
        note_inputs |= std::uint64_t{1} << s;
    }
    // Controls settle inside a block but start to move only where the host writes them
    // (a target, a snap, a note, a mapping), between blocks: a state settled now stays so
    // for the block, and its refresh is not asked again.
    for (ModularVoice* voice : group) {
      voice->lockstep_signals_settled_ = false;
      voice->lockstep_moving_ = ~std::uint64_t{0};
      for (std::size_t s = 0; s < known; ++s) {
        if (voice->nodes_[voice->wide_steps_[s].node].controls_settled())
          voice->lockstep_moving_ &= ~(std::uint64_t{1} << s);
      }
    }
  }

  // Whether step s's state of `voice` may still have moving controls; a settled one is
  // marked so for the rest of the block.
  static bool moving(ModularVoice& voice, const NodeState& state, std::size_t s) noexcept {
    const std::uint64_t bit = s < kSteps ? std::uint64_t{1} << s : 0;
    if (s < kSteps && (voice.lockstep_moving_ & bit) == 0) return false;
    if (!state.controls_settled()) return true;
    voice.lockstep_moving_ &= ~bit;
    return false;
  }

  bool in_lanes(std::span<ModularVoice* const> group, std::size_t s) const noexcept {
    return s < known ? lanes[s] : ask(group, s);
  }
};

void ModularVoice::lockstep_epoch(std::span<ModularVoice* const> group, WideEpoch* epochs,
                                  LockstepBlock& block, dsp::PhaseMixtureWorkTotals& tally,
                                  float* const sub_left[], float* const sub_right[],
                                  std::uint32_t k) noexcept {
  const std::size_t n = group.size();
  VoiceGathering* const gathering = block.gathering;
  std::span<double>* const lanes = block.outputs;
  WideLane* const lane = block.lane;
  // The steps some voice may still refresh: moving only clears a voice's bits, so the
  // union taken here holds for the epoch.
  std::uint64_t moving = 0;
  block.keep(group);
  // Whether every voice's frequency and gate are the last epoch's, bit for bit.
  bool held = !block.regather;
  block.regather = false;
  for (std::size_t v = 0; v < n; ++v) {
    ModularVoice& voice = *group[v];
    moving |= voice.lockstep_moving_;
    voice.begin_lockstep_epoch(epochs[v], tally, block.frames);
    held = held &&
           std::bit_cast<std::uint64_t>(gathering[v].frequency) ==
               std::bit_cast<std::uint64_t>(epochs[v].e.frequency) &&
           std::bit_cast<std::uint64_t>(gathering[v].gate) ==
               std::bit_cast<std::uint64_t>(epochs[v].e.gate);
    gathering[v].frequency = epochs[v].e.frequency;
    gathering[v].gate = epochs[v].e.gate;
  }
  const std::uint64_t gathered = held ? ~block.note_inputs : ~std::uint64_t{0};
  // The voices hold one program planned alike: their steps, input steps and terms are the
  // first voice's, but for each voice's road, and no node frame resizes them.
  const ModularVoice& lead = *group[0];
  const std::span<const WideNodeStep> steps(lead.wide_steps_);
  const std::span<const WideInputStep> inputs_plan(lead.wide_inputs_plan_.inputs);
  const std::span<const WideTerm> terms(lead.wide_inputs_plan_.terms);
  const ExecutableNode* const layout = lead.program_->layout.nodes.data();
  const std::span<const VoiceGathering> voices(gathering, n);
  const bool exact = epochs[0].e.exact;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const WideNodeStep& step = steps[s];
    if (step.step_count != 0 && (s >= LockstepBlock::kSteps || ((gathered >> s) & 1)))
      gather_planned_wide_voices(inputs_plan.subspan(step.first_step, step.step_count), terms,
                                 voices, exact);
    const PlannedModulation& modulation = layout[step.node].modulation;
    if (s < LockstepBlock::kKeptSteps && block.in_lanes(group, s)) {
      WideLane* const kept = block.kept_lanes[s];
      if ((moving >> s) & 1) {
        for (std::size_t v = 0; v < n; ++v) {
          if (LockstepBlock::moving(*group[v], *kept[v].state, s))
            (void)kept[v].state->refresh_controls(modulation, gathering[v].lanes);
        }
      }
      if (block.kept_note[s]) {
        for (std::size_t v = 0; v < n; ++v) kept[v].note = epochs[v].performance.lanes[1];
      }
      NodeState::process_wide_lanes(std::span<const WideLane>(kept, n));
      continue;
    }
    if (block.in_lanes(group, s)) {
      for (std::size_t v = 0; v < n; ++v) {
        NodeState& state = group[v]->nodes_[step.node];
        // The lanes' frames read their binary64 controls whether or not they changed.
        if (LockstepBlock::moving(*group[v], state, s))
          (void)state.refresh_controls(modulation, gathering[v].lanes);
        lane[v] = {&state, gathering[v].values.subspan(step.first_input, step.input_count),
                   lanes[v].subspan(step.first_output, step.output_count),
                   epochs[v].performance.lanes[1]};
      }
      NodeState::process_wide_lanes(std::span<const WideLane>(lane, n));
      continue;
    }
    for (std::size_t v = 0; v < n; ++v) {
      ModularVoice& voice = *group[v];
      NodeState& state = voice.nodes_[step.node];
      const bool changed = LockstepBlock::moving(voice, state, s) &&
                           state.refresh_controls(modulation, gathering[v].lanes);
      if (state.process_wide_frame(voice.wide_steps_[s].road,
                                   gathering[v].values.subspan(step.first_input, step.input_count),
                                   changed, step.clock_connected,
                                   lanes[v].subspan(step.first_output, step.output_count),
                                   *epochs[v].frame))
        invariant_failure("ordinary graphs contain no checked source");
    }
  }
  for (std::size_t v = 0; v < n; ++v) {
    const std::pair<float, float> f = group[v]->end_wide_epoch<false>(epochs[v].e);
    sub_left[v][k] = f.first;
    sub_right[v][k] = f.second;
  }
}

// What a lockstep render call's steps share: the group's voices still sounding (in the
// group's order), one epoch record a voice, the block's lockstep answers and the tally.
struct ModularVoice::LockstepRun {
  explicit LockstepRun(std::span<ModularVoice* const> group) noexcept
      : live_count(group.size()), factor(group[0]->factor_), block(group) {
    std::copy(group.begin(), group.end(), live);
  }

  // Every epoch's beginning writes all of its voice's record, so one set serves the block.
  WideEpoch epochs[kLockstepVoices];
  ModularVoice* live[kLockstepVoices];
  std::size_t live_count;
  const std::uint32_t factor;
  dsp::PhaseMixtureWorkTotals tally{};
  LockstepBlock block;

  // One frame's epochs of `voices`: sub-sample k of voice v into left_rows[v][k] and
  // right_rows[v][k], k < factor.
  void frame(std::span<ModularVoice* const> voices, float* const left_rows[],
             float* const right_rows[]) noexcept {
    for (std::uint32_t k = 0; k < factor; ++k)
      lockstep_epoch(voices, epochs, block, tally, left_rows, right_rows, k);
  }

  // A voice that stops sounding stops for the block, as render's loop returns.
  void drop_silent() noexcept {
    std::size_t m = 0;
    for (std::size_t v = 0; v < live_count; ++v) {
      if (live[v]->sounding()) live[m++] = live[v];
    }
    live_count = m;
  }

  // Frames into a return of its own, one frame of every live voice at a time: the frame's
  // epochs, then each voice's envelope, gain and return.
  void plain_frames(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n && live_count > 0; ++i) {
      drop_silent();
      if (live_count == 0) break;
      float sub_left[kLockstepVoices][4] = {};
      float sub_right[kLockstepVoices][4] = {};
      float* left_rows[kLockstepVoices];
      float* right_rows[kLockstepVoices];
      for (std::size_t v = 0; v < live_count; ++v) {
        left_rows[v] = sub_left[v];
        right_rows[v] = sub_right[v];
      }
      frame(std::span<ModularVoice* const>(live, live_count), left_rows, right_rows);
      std::size_t m = 0;
      for (std::size_t v = 0; v < live_count; ++v) {
        ModularVoice& voice = *live[v];
        const float e = voice.amp_envelope_.next_level();
        const float gain = voice.amplitude_.gain(voice.velocity_, e);
        const auto [l, r] = voice.graph_return_.render_frame(sub_left[v], sub_right[v], gain,
                                                             voice.amplitude_.fade_gain);
        voice.rendered_since_note_ = true;
        left[i] += l;
        right[i] += r;
        if (voice.amplitude_.fading && voice.amplitude_.fade_step()) {
          voice.reset();
          continue;
        }
        live[m++] = &voice;
      }
      live_count = m;
    }
  }

  // A live voice's frames of one block of a legacy return: its sub-samples, its gains and how
  // many frames it sounds, and whether its fade ended.
  static constexpr std::size_t kBlock = GraphReturnStage::kBlockFrames;
  struct Rows {
    float sub_left[kBlock][4];
    float sub_right[kBlock][4];
    float gains[kBlock];
    std::size_t frames;
    bool faded;
  };

  // Each live voice's gains for the block's frames, so how many of them it sounds.
  void block_gains(Rows rows[], std::size_t block_frames) noexcept {
    for (std::size_t v = 0; v < live_count; ++v) {
      Rows& row = rows[v];
      row.frames = 0;
      row.faded = false;
      if (!live[v]->sounding()) continue;
      const auto [frames, faded] = live[v]->frame_gains(row.gains, block_frames);
      row.frames = frames;
      row.faded = faded;
    }
  }

  // The block's frames, each of the voices that still sound at it; the rows' samples are
  // written frame by frame before they are read.
  void block_frames_of(Rows rows[], std::size_t block_frames) noexcept {
    ModularVoice* running[kLockstepVoices];
    std::size_t row_of[kLockstepVoices];
    for (std::size_t q = 0; q < block_frames; ++q) {
      std::size_t m = 0;
      for (std::size_t v = 0; v < live_count; ++v) {
        Rows& row = rows[v];
        if (q >= row.frames) continue;
        std::fill(std::begin(row.sub_left[q]), std::end(row.sub_left[q]), 0.0f);
        std::fill(std::begin(row.sub_right[q]), std::end(row.sub_right[q]), 0.0f);
        running[m] = live[v];
        row_of[m++] = v;
      }
      if (m == 0) break;
      float* left_rows[kLockstepVoices];
      float* right_rows[kLockstepVoices];
      for (std::size_t r = 0; r < m; ++r) {
        left_rows[r] = rows[row_of[r]].sub_left[q];
        right_rows[r] = rows[row_of[r]].sub_right[q];
      }
      frame(std::span<ModularVoice* const>(running, m), left_rows, right_rows);
    }
  }

  // Each voice's return over its frames, added into left and right (from frame 0 of both);
  // the voices that sound the whole block stay live. The frames the block took.
  std::size_t block_returns(const Rows rows[], std::size_t block_frames, float* left,
                            float* right) noexcept {
    float out_left[kBlock];
    float out_right[kBlock];
    std::size_t chunk = 0;
    std::size_t m = 0;
    for (std::size_t v = 0; v < live_count; ++v) {
      ModularVoice& voice = *live[v];
      const Rows& row = rows[v];
      if (row.frames == 0) continue;  // it stopped sounding at the block's start
      voice.rendered_since_note_ = true;
      voice.graph_return_.legacy_frames()->render_frames(
          &row.sub_left[0][0], &row.sub_right[0][0], row.gains, row.frames, out_left, out_right);
      add_frames(left, out_left, row.frames);
      add_frames(right, out_right, row.frames);
      chunk = std::max(chunk, row.frames);
      if (row.faded) {
        voice.reset();
        continue;
      }
      // A voice whose envelope went idle stops for the block, as render's loop returns.
      if (row.frames < block_frames) continue;
      live[m++] = &voice;
    }
    live_count = m;
    return chunk;
  }

  // The legacy return takes each voice's frames a block at a time, as render does: each
  // voice's gains first (so how many of the block's frames it sounds), then the frames'
  // epochs, then each voice's return.
  void legacy_blocks(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    Rows rows[kLockstepVoices];
    for (std::size_t i = 0; i < n && live_count > 0;) {
      const std::size_t block_frames = std::min(kBlock, n - i);
      block_gains(rows, block_frames);
      block_frames_of(rows, block_frames);
      i += block_returns(rows, block_frames, left.data() + i, right.data() + i);
    }
  }
};

void ModularVoice::render_lockstep(std::span<ModularVoice* const> group, std::span<float> left,
                                   std::span<float> right) noexcept {
  LockstepRun run(group);
  if (group[0]->graph_return_.legacy_frames() == nullptr) {
    run.plain_frames(left, right);
  } else {
    run.legacy_blocks(left, right);
  }
}

void ModularVoice::render_voices(std::span<ModularVoice> voices, std::span<float> left,
                                 std::span<float> right) noexcept {
  ModularVoice* group[kLockstepVoices];
  std::size_t count = 0;
  const auto flush = [&] {
    if (count >= kLockstepLeast && group[0]->has_lane_nodes()) {
      render_lockstep(std::span<ModularVoice* const>(group, count), left, right);
    } else {
      for (std::size_t v = 0; v < count; ++v) group[v]->render(left, right);
    }
    count = 0;
  };
  for (ModularVoice& v : voices) {
    if (!v.sounding()) continue;
    v.take_broadcast_targets();
    if (!v.lockstep_ready()) {
      flush();
      v.render(left, right);
      continue;
    }
    if (count == kLockstepVoices || (count > 0 && !v.lockstep_with(*group[0]))) flush();
    group[count++] = &v;
  }
  flush();
}

}  // namespace synth
