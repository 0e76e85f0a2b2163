#include "playback/pitch_cell.h"

#include <algorithm>
#include <cmath>

namespace playback {

float compensated_pitch(float pitch, double speed) noexcept {
  float compensation = 0.0f;
  if (std::isfinite(speed)) {
    // Clamped in double precision, the logarithm taken in single precision.
    const float s = static_cast<float>(std::clamp(speed, 0.25, 2.0));
    compensation = 12.0f * std::log2(s);
  }
  const float p = std::isfinite(pitch) ? pitch : 0.0f;
  return std::clamp(p - compensation, -24.0f, 24.0f);
}

void store_compensated_pitch(PitchCell& cell, float pitch, double speed) noexcept {
  cell.store(compensated_pitch(pitch, speed));
}

}  // namespace playback
