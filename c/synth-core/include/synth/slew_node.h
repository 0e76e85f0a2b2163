#pragma once
// The modular Slew node's frame: follows `target` at limited speed under the node's slew
// law, with reset edges, bypass (beats hold) and hold. Three entry points by the width of
// the node's signals and parameters share one algorithm. [audio thread]
//
// Parameters: 0 rise, 1 fall, 2 reset value, 3 reset on note (read by the voice), 4 output
// gain, 5 output offset. Inputs: target, reset, bypass, hold, rise_offset, fall_offset (a
// switch is high at >= 0.5). Outputs: value, raw, rising, falling, moving.

#include <span>

#include "synth/slew_law.h"

namespace synth {

struct SlewNode {
  static constexpr std::size_t kInputs = 6;
  static constexpr std::size_t kParameters = 6;
  static constexpr std::size_t kOutputs = 5;

  static void process_frame(SlewLaw& law, std::span<const float> inputs,
                            std::span<const float> parameters, std::span<float> outputs) noexcept;
  static void process_frame_wide(SlewLaw& law, std::span<const double> inputs,
                                 std::span<const float> parameters,
                                 std::span<double> outputs) noexcept;
  static void process_frame_binary64(SlewLaw& law, std::span<const double> inputs,
                                     std::span<const double> parameters,
                                     std::span<double> outputs) noexcept;
};

}  // namespace synth
