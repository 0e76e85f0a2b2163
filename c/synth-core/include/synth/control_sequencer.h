#pragma once
// Two stepping nodes with one stepping rule (forward, reverse, ping-pong over the
// active steps): the control sequencer of up to 32 steps of three rows, clocked
// internally in Hz or by an external clock, and the sequential switch that
// selects one of up to 16 stages.

#include <array>
#include <cstdint>
#include <span>

#include "synth/numeric.h"

namespace synth {

inline constexpr std::uint32_t kSequencerSteps = 32;

enum class StepDirection : std::uint8_t { Forward = 0, Reverse = 1, PingPong = 2 };

enum class SequencerState : std::uint8_t {
  Running = 0,
  Stopped = 1,         // by the stop input
  Halted = 2,          // on a stop step
  Finished = 3,        // after a single traversal
  NoPlayableStep = 4,  // every step skips
};

enum class StepMode : std::uint8_t { Normal = 0, Skip = 1, Stop = 2 };

// One step of the stepping rule over n active steps. `ascending` is the ping-pong
// sense, updated in place. Ping-pong turns never count as a wrap.
struct StepMove {
  std::uint32_t index;
  bool wrapped;
};
StepMove step_index(std::uint32_t index, std::uint32_t n, StepDirection direction,
                    bool& ascending) noexcept;

struct SequencerParams {
  float internal_rate = 4.0f;  // Hz, 0..1000
  std::uint32_t active_steps = kSequencerSteps;
  std::uint32_t reset_step = 0;  // zero-based
  StepDirection direction = StepDirection::Forward;
  float trigger_threshold = 0.5f;
  float hysteresis_width = 0.0f;  // full width
  bool loop = true;               // traversal: false runs once
};

struct SequencerStep {
  std::array<float, 3> rows{};
  float duration_multiplier = 1.0f;  // latched on entry, 0.125..128
  float gate_fraction = 0.5f;        // of the step length, 0..1
  StepMode mode = StepMode::Normal;  // latched on entry
};

struct SequencerInputs {
  OptionalInput<float> clock;  // connected: the clock is external
  OptionalInput<float> reset;
  OptionalInput<float> start;
  OptionalInput<float> stop;
  std::array<OptionalInput<float>, kSequencerSteps> step_select{};
  OptionalInput<float> address;
  float rate_offset = 0.0f;  // Hz
  bool enable = true;
};

struct SequencerOutputs {
  std::array<float, 3> rows{};  // raw row values of the current step, within +-1000000
  std::uint32_t index = 0;
  bool entered = false;
  bool wrapped = false;
  bool ended = false;
  bool gate = false;
  double progress = 0.0;  // phase over the step length (internal clock)
  SequencerState state = SequencerState::Running;
};

struct ControlSequencer {
  double sample_rate = 48000.0;
  double step_length = 48000.0;  // hertz-samples: multiplier x sample rate
  double phase = 0.0;
  double phase_compensation = 0.0;
  float internal_rate = 4.0f;
  bool loop = true;
  SequencerState state = SequencerState::Running;
  StepMode halt = StepMode::Normal;
  std::array<HysteresisEdge, kSequencerSteps> select_edges{};
  HysteresisEdge clock_edge, reset_edge, start_edge, stop_edge;
  bool ascending = true;
  StepDirection direction = StepDirection::Forward;
  std::uint32_t index = 0;
  std::uint32_t active_count = 1;
  bool started = false;
  bool gate_on = true;
  bool entered = false;
  bool wrapped = false;
  bool ended = false;

  explicit ControlSequencer(double rate) noexcept : sample_rate(rate), step_length(rate) {}

  // [audio thread] One frame.
  SequencerOutputs process_frame(const SequencerParams& params,
                                 std::span<const SequencerStep> steps,
                                 const SequencerInputs& inputs) noexcept;
  // The steps are those of the frames (the object keeps no reference to them).
  // [audio thread] One step in the current direction, passing skip steps; in a single
  // traversal, running past the end finishes.
  void advance(std::span<const SequencerStep> steps, bool reset_phase) noexcept;
  // [audio thread] Go to the reset step of the last frame's parameters and run.
  void start(std::span<const SequencerStep> steps) noexcept;
  // [audio thread] Latch the current step, passing skip steps.
  void enter_step(std::span<const SequencerStep> steps, bool reset_phase) noexcept;

 private:
  std::span<const SequencerStep> steps_;  // set only during a call
  std::uint32_t reset_step_ = 0;

  void advance_step(bool reset_phase) noexcept;
  void start_at_reset_step() noexcept;

  StepMode mode_of(std::uint32_t i) const noexcept;
  bool past_end(std::uint32_t i) const noexcept;
  void finish() noexcept;
  void enter_from(std::uint32_t candidate, bool reset_phase) noexcept;

  // The steps of process_frame, in their order.
  struct FrameEdges;
  FrameEdges read_edges(const SequencerParams& params, const SequencerInputs& inputs) noexcept;
  void follow_edges(const FrameEdges& edges, const SequencerInputs& inputs) noexcept;
  void run_internal_clock(const SequencerInputs& inputs, const SequencerStep* step,
                          SequencerOutputs& out) noexcept;
};

struct SwitchParams {
  std::uint32_t active_stages = 16;  // 0 counts as 1
  std::uint32_t reset_stage = 0;     // zero-based
  StepDirection direction = StepDirection::Forward;
  float threshold = 0.5f;         // clock and reset
  float hysteresis_width = 0.0f;  // full width
};

template <typename T>
struct SwitchInputs {
  OptionalInput<T> clock;    // a rising edge advances
  OptionalInput<T> reset;    // a rising edge selects the reset stage first
  OptionalInput<T> address;  // selects a rounded zero-based index
  bool enable = true;        // low holds the stage while tracking edges
};

struct SwitchStep {
  std::uint32_t index = 0;
  bool changed = false;  // this frame changed the stage (reset, address, length too)
  bool wrapped = false;  // forward or reverse clock wrap
  bool enable = true;
};

struct SequentialSwitch {
  std::uint32_t index = 0;
  std::uint32_t active_count = 1;
  bool ascending = true;
  StepDirection direction = StepDirection::Forward;
  HysteresisEdge clock_edge, reset_edge;

  // [audio thread] One frame; output gain, offset and stage flags are the caller's.
  SwitchStep step(const SwitchParams& params, const SwitchInputs<float>& inputs) noexcept;
  SwitchStep step_binary64(const SwitchParams& params, const SwitchInputs<double>& inputs) noexcept;

 private:
  template <typename T>
  SwitchStep frame(const SwitchParams& params, const SwitchInputs<T>& inputs) noexcept;
};

}  // namespace synth
