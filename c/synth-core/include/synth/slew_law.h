#pragma once
// How fast a control follows its target: the modular Slew node and voice glide.

#include <cstdint>
#include <string_view>

namespace synth {

enum class SlewMode : std::uint8_t { Linear = 0, Exponential = 1 };

// "Linear" or "Exponential".
std::string_view slew_mode_name(SlewMode mode) noexcept;

// Linear: rise and fall in value units per second. Exponential: time constants in ms.
// The reset value is loaded on a rising reset flag.
struct SlewControls {
  float rise = 0.0f;
  float fall = 0.0f;
  float reset_value = 0.0f;
};

// One input sample: the target and three flags (the node sets each when its input
// signal is >= 0.5).
struct SlewInput {
  float target = 0.0f;
  bool reset = false;
  bool jump = false;
  bool hold = false;
};

struct SlewOutput {
  double delta = 0.0;  // change of the value during the step
  float value = 0.0f;
};

struct SlewLaw {
  double rise_coefficient = 0.0;
  float rise_coefficient_control = 0.0f;  // the control the rise coefficient came from
  double fall_coefficient = 0.0;
  float fall_coefficient_control = 0.0f;
  double sample_rate = 48000.0;  // Hz
  double value = 0.0;
  double compensation = 0.0;
  float rise_control = 0.0f;
  float fall_control = 0.0f;
  float reset_value = 0.0f;
  SlewMode mode = SlewMode::Linear;
  bool reset_latch = false;

  // [any thread] Sample rate clamped to 1 .. 1536000 Hz (non-finite -> 48000); the
  // value starts at the reset value.
  SlewLaw(float sample_rate, SlewMode mode, SlewControls controls) noexcept;

  // [audio thread] A coefficient is derived again only when its control changed.
  void configure(SlewControls controls) noexcept;
  // [audio thread] Changes the law, keeping the current value.
  void set_mode(SlewMode next, SlewControls controls) noexcept;
  // [audio thread] One sample: reset edge, then jump, then hold, then slew.
  SlewOutput step(SlewInput input) noexcept;
  // [audio thread] The same frame with a binary64 target (clamped to -1e6..1e6 in
  // binary64, non-finite -> 0); returns the change of the value.
  double step_wide(double target, bool reset, bool jump, bool hold) noexcept;
};

}  // namespace synth
