#pragma once
// The per-sample state of a unison voice's oscillators, one array per field and one lane
// per oscillator, laid out for the vector step. Plain arrays and no includes: the step's
// wide build includes this header and must define no inline function a baseline caller
// could be linked to.

namespace synth {

// Lanes past the voice's count hold zeros: stepped with the others, never read.
struct UnisonLanes {
  static constexpr int kLanes = 16;
  float phase[kLanes] = {};           // cycles, 0..1
  float increment[kLanes] = {};       // cycles per frame
  float pulse_width[kLanes] = {};     // 0.05..0.95
  float triangle_state[kLanes] = {};  // the triangle's integrator, -2..2
  float leak[kLanes] = {};            // of the triangle's integrator
  float level[kLanes] = {};           // each oscillator's sanitized level control
  double pan_left[kLanes] = {};       // the pan gains
  double pan_right[kLanes] = {};
};

namespace unison_lanes {

struct PanSums {
  double left;
  double right;
};
// One build's step of a waveform's oscillators (synth/unison/lanes.h says what it does).
using Step = PanSums (*)(UnisonLanes& lanes, int count, double gain, float* out) noexcept;

}  // namespace unison_lanes
}  // namespace synth
