#pragma once
// The "shape" field of the Lfo node.

#include <cstdint>
#include <string_view>

namespace synth {

enum class LfoShape : std::uint8_t { Sine = 0, Triangle = 1 };

// "Sine", "Triangle". [any thread]
constexpr std::string_view lfo_shape_name(LfoShape shape) noexcept {
  return shape == LfoShape::Triangle ? "Triangle" : "Sine";
}

}  // namespace synth
