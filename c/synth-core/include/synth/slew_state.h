#pragma once
// One frame of a slew: moves a value toward its target without overshooting.

namespace synth {

struct SlewState {
  // [audio thread] Returns the new value. `coefficient` is the linear law's step per
  // frame or the exponential law's one-pole coefficient (0..1), for the direction of
  // travel. `compensation` carries the linear law's rounding error between frames
  // and is 0 after an arrival or a clamp. A NaN current value stays NaN.
  static double step(double coefficient, bool exponential, double current, double target,
                     double& compensation) noexcept;
};

}  // namespace synth
