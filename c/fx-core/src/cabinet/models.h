#pragma once
// The steps of cabinet synthesis before normalisation, apart so they can be
// checked one by one.

#include <cstdint>
#include <vector>

#include "fx/biquad.h"

namespace fx::cabinet_detail {

// A unit impulse plus the model's early reflections, max(64, round(g r)) long.
std::vector<float> excitation(std::uint8_t model, float rate);
// The model's sections designed for `rate`, in the order they run, memory cleared.
std::vector<Biquad> sections(std::uint8_t model, float rate);

}  // namespace fx::cabinet_detail
