#pragma once
// Root mean square of a block of samples.

#include <span>

namespace fft {

// sqrt(sum x^2 / n), accumulated in f32; 0 for an empty slice. [any thread]
float rms(std::span<const float> values) noexcept;

}  // namespace fft
