#pragma once
// Waveshaper curves of the oversampling engine, applied in place to a block.

#include <cstdint>
#include <span>

#include "fx/biquad.h"

namespace fx {

struct SaturationState {
  float previous_input = 0.0f;  // curve 1: u[n-1]
  struct Knee {                 // curve 2
    float input_gain = 1.0f, input_offset = 0.0f, output_gain = 1.0f, previous = 0.0f;
  } knee;
  Biquad filtered;  // curve 3: coefficients and memory
  struct Slew {     // curve 4
    float drive = 1.0f, asymmetry = 0.0f, previous = 0.0f;
  } slew;
};

// Curve types 0..6; `bias` is used by types 1 and 5. [audio thread]
void saturate_block(std::uint8_t type, float bias, std::span<float> samples,
                    SaturationState& state) noexcept;

}  // namespace fx
