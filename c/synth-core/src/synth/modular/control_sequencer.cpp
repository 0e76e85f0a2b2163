/*
 * Moves a step sequencer and a stage switch on by one frame per call. For the sequencer,
 * process_frame takes in the parameters, bounds the step count, turns input edges into at most one
 * response, and then runs the internal clock or passes on the external gate. Moves between steps
 * go through step_index and enter_from, which share index, ascending, phase and the gate state.
 * The caller's steps are held in steps_ only while a call runs. The switch uses the same index
 * helpers with its own state.
 */
#include "synth/control_sequencer.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace synth {

// Needs n of at least 1: Reverse from index 0 gives n - 1, which would wrap round for 0.
// process_frame and the switch both keep their count at 1 or more. Ping-pong never reports a wrap.
StepMove step_index(std::uint32_t index, std::uint32_t n, StepDirection direction,
                    bool& ascending) noexcept {
  switch (direction) {
    case StepDirection::Forward:
      ascending = true;
      return index + 1 >= n ? StepMove{0, true} : StepMove{index + 1, false};
    case StepDirection::Reverse:
      return index == 0 ? StepMove{n - 1, true} : StepMove{index - 1, false};
    case StepDirection::PingPong:
      break;
  }
  // A single step has nowhere to bounce to; without this, index 0 of 1 would be told to ascend to
  // index 1, outside the range.
  if (n <= 1) return {index, false};
  // The turn happens on leaving an end step, so end steps are not repeated: with n = 4 the order
  // is 0, 1, 2, 3, 2, 1, 0.
  if (index + 1 >= n) ascending = false;
  if (index == 0) ascending = true;
  return {ascending ? index + 1 : index - 1, false};
}

namespace {

// Rounded half away from zero and clamped to 0 .. n - 1; non-finite counts as 0.
template <typename T>
std::uint32_t address_index(T address, std::uint32_t n) noexcept {
  const T a = std::isfinite(address) ? address : T(0);
  const std::int64_t r = base::saturating_round<std::int64_t>(a);
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 0, n - 1));
}

// An infinite or NaN row value becomes 0, not the nearest limit.
float row_value(float x) noexcept {
  return std::isfinite(x) ? clamp_keep_nan(x, -1000000.0f, 1000000.0f) : 0.0f;
}

}  // namespace

// A step beyond the supplied ones plays as Normal. This happens with an empty span, because
// active_count is still 1 then.
StepMode ControlSequencer::mode_of(std::uint32_t i) const noexcept {
  return i < steps_.size() ? steps_[i].mode : StepMode::Normal;
}

// Tells whether a move from step i would leave the pattern; it matters only when loop is off. For
// ping-pong the answer depends on the direction currently travelled.
bool ControlSequencer::past_end(std::uint32_t i) const noexcept {
  switch (direction) {
    case StepDirection::Forward:
      return i + 1 >= active_count;
    case StepDirection::Reverse:
      return i == 0;
    case StepDirection::PingPong:
      break;
  }
  return ascending ? i + 1 >= active_count : i == 0;
}

void ControlSequencer::finish() noexcept {
  state = SequencerState::Finished;
  gate_on = false;
  ended = true;
}

// Walks from the candidate in the play direction until a step that is not Skip is found, then
// makes it current. The position, length and phase change only once such a step is found.
void ControlSequencer::enter_from(std::uint32_t candidate, bool reset_phase) noexcept {
  std::uint32_t i = candidate;
  std::uint32_t passes = 0;
  while (mode_of(i) == StepMode::Skip) {
    // Two rounds of moves are enough to visit every step, also for a ping-pong that goes up and
    // down, so a pattern of nothing but Skip steps ends here instead of looping forever.
    if (passes >= 2 * active_count) {
      state = SequencerState::NoPlayableStep;
      gate_on = false;
      return;
    }
    if (!loop && past_end(i)) {
      finish();
      return;
    }
    const StepMove m = step_index(i, active_count, direction, ascending);
    // The flag accumulates, because several moves can happen before process_frame reports and
    // clears it.
    wrapped = wrapped || m.wrapped;
    i = m.index;
    ++passes;
  }
  index = i;
  // The length is counted in sample-rate units while phase grows by the rate each frame: a
  // multiplier of 0.5 at 48000 gives 24000, which a rate of 2 covers in 12000 frames.
  const float multiplier = i < steps_.size() ? steps_[i].duration_multiplier : 1.0f;
  step_length =
      static_cast<double>(sanitize_control(multiplier, 1.0f, 0.125f, 128.0f)) * sample_rate;
  // The internal clock passes false to carry its overshoot into the new step. The compensation
  // belongs to the phase's rounding, so both are cleared together.
  if (reset_phase) {
    phase = 0.0;
    phase_compensation = 0.0;
  }
  halt = mode_of(i);
  if (halt == StepMode::Stop) {
    gate_on = false;
    state = SequencerState::Halted;
  } else {
    gate_on = true;
    state = SequencerState::Running;
  }
  started = true;
  entered = true;
}

// Enters the current index, or the next playable one. Like advance and start, it lends the steps
// to steps_ for the call and then empties it, so no view of the caller's memory is left behind.
void ControlSequencer::enter_step(std::span<const SequencerStep> steps, bool reset_phase) noexcept {
  steps_ = steps;
  enter_from(index, reset_phase);
  steps_ = {};
}

void ControlSequencer::advance(std::span<const SequencerStep> steps, bool reset_phase) noexcept {
  steps_ = steps;
  advance_step(reset_phase);
  steps_ = {};
}

void ControlSequencer::start(std::span<const SequencerStep> steps) noexcept {
  steps_ = steps;
  start_at_reset_step();
  steps_ = {};
}

void ControlSequencer::advance_step(bool reset_phase) noexcept {
  if (!loop && past_end(index)) {
    finish();
    return;
  }
  const StepMove m = step_index(index, active_count, direction, ascending);
  wrapped = wrapped || m.wrapped;
  enter_from(m.index, reset_phase);
}

// A reset step beyond the active ones falls back to the last active step, and ping-pong begins
// upward again.
void ControlSequencer::start_at_reset_step() noexcept {
  ascending = true;
  enter_from(std::min(reset_step_, active_count - 1), true);
}

// The rising edges of the frame's trigger inputs, and the last selected step (within the
// active ones) when any step select rose.
struct ControlSequencer::FrameEdges {
  bool clock_rose = false;
  bool reset_rose = false;
  bool start_rose = false;
  bool stop_rose = false;
  bool selected = false;
  std::uint32_t selection = 0;
};

ControlSequencer::FrameEdges ControlSequencer::read_edges(const SequencerParams& params,
                                                          const SequencerInputs& inputs) noexcept {
  // An input rises above t + h and falls below t - h: threshold 0.5 with width 0.2 gives 0.6 and
  // 0.4.
  const float t = sanitize_control(params.trigger_threshold, 0.5f, -16.0f, 16.0f);
  const float h = sanitize_control(params.hysteresis_width, 0.0f, 0.0f, 32.0f) * 0.5f;
  const auto edge = [t, h](HysteresisEdge& e, const OptionalInput<float>& in) {
    return e.update(in.connected, in.value, t + h, t - h) == Edge::Rising;
  };
  FrameEdges edges;
  edges.clock_rose = edge(clock_edge, inputs.clock);
  edges.reset_rose = edge(reset_edge, inputs.reset);
  edges.start_rose = edge(start_edge, inputs.start);
  edges.stop_rose = edge(stop_edge, inputs.stop);
  for (std::uint32_t i = 0; i < kSequencerSteps; ++i) {
    // The detector is updated before the range test, so inputs of inactive steps keep tracking
    // their level too.
    if (edge(select_edges[i], inputs.step_select[i]) && i < active_count) {
      edges.selected = true;
      edges.selection = i;
    }
  }
  return edges;
}

// One response per frame, by precedence: reset, stop, step select, address, start, then
// the clock (an external one, or the first frame of an internal one).
void ControlSequencer::follow_edges(const FrameEdges& edges,
                                    const SequencerInputs& inputs) noexcept {
  const bool external = inputs.clock.connected;
  if (edges.reset_rose) {
    start_at_reset_step();
  } else if (edges.stop_rose) {
    gate_on = false;
    state = SequencerState::Stopped;
  } else if (edges.selected) {
    enter_from(std::min(edges.selection, active_count - 1), true);
  } else if (inputs.address.connected) {
    const std::uint32_t a = address_index(inputs.address.value, active_count);
    // A running step already at the address is left alone; entering it again on each frame would
    // hold its phase at 0.
    if (!(a == index && state == SequencerState::Running)) enter_from(a, true);
    if (edges.start_rose && halt != StepMode::Stop) {
      gate_on = true;
      state = SequencerState::Running;
    }
  } else if (edges.start_rose) {
    // Start resumes a running or stopped step in place, moves past a step that halted, and begins
    // again after the end or when no step could be played.
    switch (state) {
      case SequencerState::Running:
      case SequencerState::Stopped:
        gate_on = true;
        state = SequencerState::Running;
        break;
      case SequencerState::Halted:
        advance_step(true);
        break;
      case SequencerState::Finished:
      case SequencerState::NoPlayableStep:
        start_at_reset_step();
        break;
    }
  } else if (inputs.enable && gate_on) {
    // The first external clock edge enters the reset step instead of advancing, so that step is
    // not passed over.
    if (!started) {
      if (!external || edges.clock_rose) start_at_reset_step();
    } else if (state == SequencerState::Running && external && edges.clock_rose) {
      advance_step(true);
    }
  }
}

// The internal clock's gate and progress through the step, and its phase moved on by the
// rate; a step ends at its length (and moves on unless the address input holds it).
void ControlSequencer::run_internal_clock(const SequencerInputs& inputs, const SequencerStep* step,
                                          SequencerOutputs& out) noexcept {
  const float offset = std::isfinite(inputs.rate_offset) ? inputs.rate_offset : 0.0f;
  float rate = internal_rate + offset;
  // The sum can overflow or carry a non-finite internal rate; both count as rate 0, which also
  // keeps the gate closed.
  rate = std::isfinite(rate) ? clamp_keep_nan(rate, 0.0f, 1000.0f) : 0.0f;
  const float fraction = sanitize_control(step ? step->gate_fraction : 0.5f, 0.5f, 0.0f, 1.0f);
  out.gate = rate > 0.0f && phase < static_cast<double>(fraction) * step_length;
  out.progress = phase / step_length;
  phase = compensated_add(phase, rate, phase_compensation);
  if (phase >= step_length) {
    // The overshoot is kept so that timing does not drift: at rate 7 and length 48000 the 6858th
    // addition reaches 48006 and leaves 6. The old length must be subtracted before advance_step
    // replaces it.
    phase -= step_length;
    if (!inputs.address.connected) advance_step(false);
  }
}

SequencerOutputs ControlSequencer::process_frame(const SequencerParams& params,
                                                 std::span<const SequencerStep> steps,
                                                 const SequencerInputs& inputs) noexcept {
  steps_ = steps;
  reset_step_ = params.reset_step;
  internal_rate = params.internal_rate;
  loop = params.loop;
  direction = params.direction;
  const std::uint32_t active = std::clamp<std::uint32_t>(params.active_steps, 1, kSequencerSteps);
  // The size is capped before it is narrowed to 32 bits, so a huge span cannot wrap to a small
  // count.
  const std::uint32_t supplied = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::min<std::size_t>(steps.size(), 32)), 1, kSequencerSteps);
  active_count = std::min(active, supplied);
  // A shrinking count folds the position back: index 6 with 4 steps becomes 2, and a started
  // sequencer enters that step afresh.
  if (index >= active_count) {
    index %= active_count;
    if (started) enter_from(index, true);
  }
  follow_edges(read_edges(params, inputs), inputs);

  SequencerOutputs out;
  // Rows, index and flags are taken before the internal clock runs, so they describe the step
  // heard in this frame. A step it enters is reported by the next frame.
  const SequencerStep* step = index < steps.size() ? &steps[index] : nullptr;
  if (step) {
    for (int r = 0; r < 3; ++r) out.rows[r] = row_value(step->rows[r]);
  }
  out.index = index;
  out.entered = entered;
  out.wrapped = wrapped;
  out.ended = ended;
  entered = wrapped = ended = false;

  const bool external = inputs.clock.connected;
  if (!external && inputs.enable && started && gate_on && state != SequencerState::Halted) {
    run_internal_clock(inputs, step, out);
  } else if (external) {
    out.gate = inputs.enable && gate_on && clock_edge.high;
  }
  out.state = state;
  steps_ = {};
  return out;
}

template <typename T>
SwitchStep SequentialSwitch::frame(const SwitchParams& params,
                                   const SwitchInputs<T>& inputs) noexcept {
  // Taken before the index is reduced, so a move forced by a smaller stage count is reported as a
  // change.
  const std::uint32_t entry = index;
  direction = params.direction;
  active_count = params.active_stages == 0 ? 1 : params.active_stages;
  index %= active_count;
  const T t = sanitize_control(params.threshold, 0.5f, -16.0f, 16.0f);
  const T h = sanitize_control(params.hysteresis_width, 0.0f, 0.0f, 32.0f) * 0.5f;
  // Both detectors are updated before any branch, so an edge that arrives while the switch is
  // disabled is used up and does not act later.
  const bool clock_rose = clock_edge.update(inputs.clock.connected, inputs.clock.value, T(t + h),
                                            T(t - h)) == Edge::Rising;
  const bool reset_rose = reset_edge.update(inputs.reset.connected, inputs.reset.value, T(t + h),
                                            T(t - h)) == Edge::Rising;
  SwitchStep out;
  out.enable = inputs.enable;
  // Reset works even when the switch is disabled; otherwise a connected address takes the place of
  // the clock.
  if (reset_rose) {
    index = std::min(params.reset_stage, active_count - 1);
    ascending = true;
  } else if (inputs.enable) {
    if (inputs.address.connected) {
      index = address_index(inputs.address.value, active_count);
    } else if (clock_rose) {
      const StepMove m = step_index(index, active_count, direction, ascending);
      index = m.index;
      out.wrapped = m.wrapped && direction != StepDirection::PingPong;
    }
  }
  out.index = index;
  out.changed = index != entry;
  return out;
}

SwitchStep SequentialSwitch::step(const SwitchParams& params,
                                  const SwitchInputs<float>& inputs) noexcept {
  return frame(params, inputs);
}

SwitchStep SequentialSwitch::step_binary64(const SwitchParams& params,
                                           const SwitchInputs<double>& inputs) noexcept {
  return frame(params, inputs);
}

}  // namespace synth
