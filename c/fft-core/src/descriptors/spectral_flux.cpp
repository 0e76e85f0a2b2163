/*
 * Averages the bin-by-bin rises between two spectra over their common length; falling bins count
 * as zero but still enlarge the divisor.
 */
#include "fft/spectral_flux.h"

#include <algorithm>

namespace fft {

float spectral_flux(std::span<const float> previous, std::span<const float> current) noexcept {
  const std::size_t m = std::min(previous.size(), current.size());
  if (m == 0) return 0.0f;
  float sum = 0.0f;
  for (std::size_t k = 0; k < m; ++k) {
    const float growth = current[k] - previous[k];
    if (growth > 0.0f) sum += growth;
  }
  return sum / static_cast<float>(m);
}

}  // namespace fft
