#pragma once
// Two small services of the modular runtime: the four performance signals of a voice,
// each a sum of up to three smoothed layers advanced once per frame, and the value a
// node parameter has when node state is constructed (the stored value resolved against
// its catalog row, then the program's macro control law). [the thread that renders or
// builds the voice]

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "synth/control_law.h"
#include "synth/program.h"

namespace synth {

struct SignalSmoother {
  double current = 0.0;
  double target = 0.0;
  double coefficient = 1.0;

  // One frame: coefficient 1 jumps; otherwise a one-pole step (opposite infinities take
  // the weighted form).
  double step() noexcept;
};

struct PerformanceSignals {
  using Layers = std::array<std::array<SignalSmoother, 4>, 3>;
  Layers layers{};
  bool layered = false;
  bool third_layer = false;
  // The last state that next_four's step left as it was (a settled voice's, every frame)
  // and the four values it gave: the same state gives them again without the step.
  Layers settled_layers{};
  std::array<double, 4> settled_values{};
  bool settled = false;
  bool settled_layered = false;
  bool settled_third_layer = false;

  // Signal 0 is unbounded, 1..3 are clamped to 0..1 (NaN stays); an index above 3 aborts.
  double next(std::size_t signal) noexcept;
  // next(0) .. next(3) in one call, the same values: a carrier voice takes all four every
  // internal frame, where four calls cost as much as the smoothing. The settled state's
  // answer is inlined: a call costs about as much as the comparison.
  std::array<double, 4> next_four() noexcept {
    // The step reads and writes nothing but the two flags and the layers they name, so a
    // state it maps to itself gives the same values every time until something writes one
    // of them.
    if (settled && layered == settled_layered && third_layer == settled_third_layer &&
        std::memcmp(&layers, &settled_layers, used_bytes()) == 0)
      return settled_values;
    return step_four();
  }

 private:
  // The bytes of the layers the step reads: one, two or three of them.
  std::size_t used_bytes() const noexcept {
    return (layered ? (third_layer ? 3 : 2) : 1) * sizeof(layers[0]);
  }
  // next_four's step, which records a state it maps to itself as settled.
  std::array<double, 4> step_four() noexcept;
};

struct ParameterConstruction {
  // Node and parameter indexes outside the program abort.
  static float initial_value(const Program& program, std::uint64_t node, std::uint64_t parameter,
                             float sample_rate, const MacroValues& macros);
};

}  // namespace synth
