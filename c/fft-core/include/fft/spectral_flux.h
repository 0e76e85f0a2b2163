#pragma once
// Spectral flux: how much a magnitude spectrum grew since the previous one.

#include <span>

namespace fft {

// The mean of max(current[k] - previous[k], 0) over the bins both hold (summed
// in f32, in bin order); 0 when either is empty. [any thread]
float spectral_flux(std::span<const float> previous, std::span<const float> current) noexcept;

}  // namespace fft
