/*
 * Computes the root mean square in single precision, returning zero for no values.
 */
#include "fft/rms.h"

#include <cmath>

namespace fft {

float rms(std::span<const float> values) noexcept {
  if (values.empty()) return 0.0f;
  float sum = 0.0f;
  for (float x : values) sum += x * x;
  return std::sqrt(sum / static_cast<float>(values.size()));
}

}  // namespace fft
