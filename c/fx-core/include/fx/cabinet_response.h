#pragma once
// Loudspeaker-cabinet impulse responses: eight models synthesised for a rate
// from a unit impulse, early reflections and a chain of biquad sections, then
// scaled so their typical level between 150 Hz and 4 kHz is 0 dB.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace fx {

// Number of cabinet models; model numbers at or above it mean model 0.
inline constexpr std::uint8_t kCabinetModels = 8;

struct CabinetResponse {
  std::vector<std::vector<float>> responses;
  std::uint32_t sample_rate = 0;  // Hz

  // The element-wise mean of the responses, as long as the first (empty when
  // there is none or it is empty). A response longer than the first is a broken
  // invariant and stops the process. [any thread]
  std::vector<float> mean_impulse() const;
};

// One normalised response of `model` at `sample_rate` (raised to at least 8000
// Hz). Allocates; off the audio thread. [any thread]
CabinetResponse synthesize_cabinet(std::uint8_t model, std::uint32_t sample_rate);

// |H| at the 257 frequencies k pi / 256 (k = 0 .. 256), in double precision. [any thread]
std::array<double, 257> magnitude_response(std::span<const float> impulse);

// Scales `impulse` in place so the median magnitude of the bins between 150 Hz
// and 4 kHz at `sample_rate` (at least 8000) becomes 1, unless that would lift
// any frequency above 3.5; an empty or silent impulse stays unchanged. [any thread]
void normalize_cabinet_impulse(std::span<float> impulse, std::uint32_t sample_rate);

}  // namespace fx
