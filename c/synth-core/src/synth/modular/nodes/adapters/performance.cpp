/*
 * Gives the performance smoothers a 5 ms time constant and snaps their values when a note starts.
 */
#include <algorithm>
#include <cmath>

#include "synth/voice_performance.h"

namespace synth {

VoicePerformance::VoicePerformance(float sample_rate) noexcept {
  const float rate = std::isfinite(sample_rate) ? std::max(sample_rate, 1.0f) : 1.0f;
  const float tc32 = rate * 0.005f;
  // At 48000 Hz, tc32 is 240 samples and the coefficient about 0.00416.
  const float c32 = tc32 <= 0x1p-23f ? 1.0f : 1.0f - std::exp(-1.0f / tc32);
  const double tc64 = static_cast<double>(rate) * 5.0 * 0.001;
  const double c64 = tc64 <= 0x1p-52 ? 1.0 : -std::expm1(-1.0 / tc64);
  for (auto& s : smoothers) s.coefficient = c32;
  for (auto& bank : banks) {
    for (auto& s : bank) s.coefficient = c64;
  }
}

void VoicePerformance::note_start(bool legato) noexcept {
  for (std::size_t b = 1; b < 3; ++b) {
    for (auto& s : banks[b]) s.current = s.target = 0.0;
  }
  // Legato leaves bank 0 and the smoothers gliding; banks 1 and 2 are zeroed either way.
  if (legato) return;
  for (std::size_t i = 0; i < 4; ++i) {
    const float t = raw_targets[i];
    if (!std::isfinite(t)) continue;
    smoothers[i].current = smoothers[i].target = t;
    banks[0][i].current = banks[0][i].target = t;
  }
}

}  // namespace synth
