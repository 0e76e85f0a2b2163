#pragma once
// The adapters of the three stepping nodes: the step sequencer (up to 32 pitch offsets
// on an internal or external clock; its logic is all here), the control sequencer (up
// to 32 steps of three rows) and the sequential switch (up to 16 stages). Frames,
// note-start hooks and checkpoint copies run on the audio thread and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "synth/control_sequencer.h"
#include "synth/event_node_adapters.h"
#include "synth/node_conventions.h"

namespace synth {

struct StepClock {
  double phase = 0.0;  // in Hz-samples: a step ends when it reaches the sample rate
  double compensation = 0.0;
  std::uint32_t index = 0;
  bool previous_clock = false;
  bool started = false;

  struct Output {
    float pitch = 0.0f;  // semitones
    float gate = 0.0f;
  };
  // [audio thread] Controls: "Internal step clock", "Steps", "Gate fraction", then the
  // step pitch offsets. Inputs: clock, enable.
  Output process_frame(std::span<const float> inputs, std::span<const float> controls,
                       bool clock_connected, double sample_rate) noexcept;
  // [audio thread] Every note start: step 0, phase 0, clock low, not started.
  void restart() noexcept { *this = StepClock{}; }
};

// The step sequencer node: outputs pitch, gate.
struct StepSequencerAdapter {
  StepClock clock;
  double sample_rate = 48000.0;
  bool clock_connected = false;

  // [worker] The bindings give the clock input's cable (port 0).
  StepSequencerAdapter(float rate, InputBindings bindings) noexcept;
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  void restart_on_note() noexcept { clock.restart(); }
  void copy_from_checkpoint(const StepSequencerAdapter& other) noexcept { *this = other; }
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;
};

// The control sequencer's global block as read from its first controls.
struct ControlSequenceControls {
  float internal_rate = 4.0f;
  float threshold = 0.5f;
  float hysteresis = 0.0f;
  std::uint8_t active_steps = 1;
  std::uint8_t reset_step = 0;
  std::uint8_t direction = 0;
  bool loop = true;

  // At least 8 controls, else a broken invariant.
  static ControlSequenceControls read(std::span<const float> controls) noexcept;
};

class ControlSequenceAdapter {
 public:
  // [worker] Rate sanitised, count 0 is 1 (at most 32), placed at the reset
  // step.
  ControlSequenceAdapter(float sample_rate, std::uint8_t step_count,
                         std::span<const float> controls, InputBindings bindings) noexcept;
  // [audio thread] Outputs: row1..3, index, gate, entered, wrapped, stopped, phase,
  // ended, then one stage flag per step. Fewer than 14 controls is a broken invariant.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  void restart_on_note(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const ControlSequenceAdapter& other) noexcept;
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  const ControlSequencer& kernel() const noexcept { return kernel_; }
  const SequencerParams& configuration() const noexcept { return params_; }

 private:
  void configure(std::span<const float> controls) noexcept;
  void place_at_reset() noexcept;

  std::array<SequencerStep, kSequencerSteps> steps_{};
  std::uint8_t step_count_ = 1;
  bool clock_connected_ = false, reset_connected_ = false, address_connected_ = false;
  bool start_connected_ = false, stop_connected_ = false;
  std::array<bool, kSequencerSteps> trigger_connected_{};
  SequencerParams params_;
  double sample_rate_ = 48000.0;
  ControlSequencer kernel_{48000.0};
  SequencerInputs frame_{};
};

// The switch's first five controls.
struct PhysicalControls {
  std::uint8_t active_stages = 1;
  std::uint8_t reset_stage = 0;
  std::uint8_t direction = 0;
  float threshold = 0.5f;
  float hysteresis = 0.0f;

  // At least five controls, else a broken invariant.
  static PhysicalControls from_binary32(std::span<const float> controls) noexcept;
  static PhysicalControls from_wide(std::span<const double> controls) noexcept;
};

class SwitchAdapter {
 public:
  // [worker] Count 0 is 1, at most 16; the initial controls select the reset
  // stage.
  SwitchAdapter(std::uint8_t stage_count, std::span<const float> controls,
                InputBindings bindings) noexcept;
  // [audio thread] Outputs: value, index, changed, wrapped, then one flag per stage.
  // Fewer than 8 controls is a broken invariant.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  void restart_on_note(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const SwitchAdapter& other) noexcept;
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  // [audio thread] The binary64 render path: the same stepping with binary64 inputs,
  // binary32 or binary64 controls and binary64 outputs (value = input x channel gain x
  // output gain + offset in binary64). At least 4 inputs and 8 controls.
  void process_frame_wide(std::span<const double> inputs, std::span<const double> controls,
                          std::span<double> outputs) noexcept;
  void process_frame_wide(std::span<const double> inputs, std::span<const float> controls,
                          std::span<double> outputs) noexcept;
  // [audio thread] Voice start: the controls read again, the reset stage selected, the
  // edges low.
  void reset(std::span<const float> controls) noexcept;
  void reset(std::span<const double> controls) noexcept;
  // [audio thread] "Reset on note" (control 5) at 0.5 or more resets.
  void restart_on_note(std::span<const double> controls) noexcept;

  const SequentialSwitch& kernel() const noexcept { return kernel_; }
  std::uint8_t stage_count() const noexcept { return stage_count_; }
  float threshold() const noexcept { return threshold_; }
  float hysteresis() const noexcept { return hysteresis_; }

 private:
  void configure(const PhysicalControls& c) noexcept;
  void select_reset_stage() noexcept;
  template <typename P>
  void wide_frame(std::span<const double> in, std::span<const P> c, std::span<double> out) noexcept;

  float threshold_ = 0.5f;
  float hysteresis_ = 0.0f;
  std::uint8_t configured_count_ = 1;
  std::uint8_t stage_count_ = 1;
  std::uint8_t reset_stage_ = 0;
  StepDirection direction_ = StepDirection::Forward;
  bool clock_connected_ = false, reset_connected_ = false, address_connected_ = false;
  SequentialSwitch kernel_;
};

}  // namespace synth
