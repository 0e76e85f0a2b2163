/*
 * Drives a slew limiter one frame at a time in single or double precision. Each entry point checks
 * the span sizes, loads the current rates into the law, steps it once and then publishes the value
 * with its movement flags. The caller owns the law, which carries the slewed value between frames,
 * so frames must be passed in order.
 */
#include "synth/slew_node.h"

#include "synth/numeric.h"

namespace synth {
namespace {

// Runs before any indexing, because span access is not bounds-checked here.
template <typename In, typename Param, typename Out>
void check_shape(std::span<In> inputs, std::span<Param> parameters, std::span<Out> outputs) {
  if (inputs.size() < SlewNode::kInputs || parameters.size() < SlewNode::kParameters ||
      outputs.size() < SlewNode::kOutputs)
    invariant_failure("slew node index out of range");
}

// Rise and fall offsets are added at the entry point's precision, then rounded.
template <typename In, typename Param>
void configure(SlewLaw& law, std::span<const In> inputs, std::span<const Param> parameters) {
  // Only the first two settings have an input offset. The sum is taken in double if either operand
  // is double, and the law receives floats in every case.
  law.configure({static_cast<float>(parameters[0] + inputs[4]),
                 static_cast<float>(parameters[1] + inputs[5]), static_cast<float>(parameters[2])});
}

template <typename Out>
void publish_flags(double delta, std::span<Out> outputs) {
  // No change clears all three flags. A NaN fails both ordered tests but passes the last, giving
  // 0, 0, 1.
  outputs[2] = delta > 0.0 ? Out(1) : Out(0);
  outputs[3] = delta < 0.0 ? Out(1) : Out(0);
  outputs[4] = delta != 0.0 ? Out(1) : Out(0);  // a NaN change is moving
}

template <typename Param>
void wide_frame(SlewLaw& law, std::span<const double> inputs, std::span<const Param> parameters,
                std::span<double> outputs) {
  check_shape(inputs, parameters, outputs);
  // Must come before the step so that this frame already moves at its own rates.
  configure(law, inputs, parameters);
  const double delta =
      law.step_wide(inputs[0], inputs[1] >= 0.5, inputs[2] >= 0.5, inputs[3] >= 0.5);
  // Scale and offset shape this output only and do not feed back into the law. A value of 0.5 with
  // scale 2 and offset 1 gives 2.0 here and 0.5 on the next output.
  outputs[0] = static_cast<double>(parameters[4]) * law.value + static_cast<double>(parameters[5]);
  outputs[1] = law.value;
  publish_flags(delta, outputs);
}

}  // namespace

void SlewNode::process_frame(SlewLaw& law, std::span<const float> inputs,
                             std::span<const float> parameters, std::span<float> outputs) noexcept {
  check_shape(inputs, parameters, outputs);
  configure(law, inputs, parameters);
  const SlewOutput o =
      law.step({inputs[0], inputs[1] >= 0.5f, inputs[2] >= 0.5f, inputs[3] >= 0.5f});
  // Scaled in single precision, unlike wide_frame, which widens both parameters first.
  outputs[0] = parameters[4] * o.value + parameters[5];
  outputs[1] = o.value;
  publish_flags(o.delta, outputs);
}

void SlewNode::process_frame_wide(SlewLaw& law, std::span<const double> inputs,
                                  std::span<const float> parameters,
                                  std::span<double> outputs) noexcept {
  // Float parameters meet double inputs here, so the rate offsets are still summed in double.
  wide_frame(law, inputs, parameters, outputs);
}

void SlewNode::process_frame_binary64(SlewLaw& law, std::span<const double> inputs,
                                      std::span<const double> parameters,
                                      std::span<double> outputs) noexcept {
  wide_frame(law, inputs, parameters, outputs);
}

}  // namespace synth
