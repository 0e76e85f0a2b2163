/*
 * Removes notes whose attack carries too little energy. The threshold comes from the take's
 * highest finite peak, and a note stays when its RMS over a short window around its start reaches
 * that threshold.
 */
#include "grumbolt/service/transcribe/single/energy_gate.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace grumbolt {

float energy_gate_threshold(std::span<const float> samples) noexcept {
  float peak = 0.0f;
  for (float x : samples)
    if (std::isfinite(x)) peak = std::max(peak, std::fabs(x));
  // A peak of 0.5 gives 0.0125; under a peak of 0.16 the fixed 0.004 takes over, also for silent
  // or empty input.
  return std::max(0.025f * peak, 0.004f);
}

void gate_notes_by_energy(std::vector<DetectedNote>& notes, std::span<const float> samples,
                          std::uint32_t sample_rate, float threshold) {
  const std::uint64_t count = samples.size();
  // ms x rate / 1000 in 128 bits, truncated.
  const auto sample_at = [&](std::uint64_t ms) {
    return static_cast<unsigned __int128>(ms) * sample_rate / 1000;
  };
  std::erase_if(notes, [&](const DetectedNote& n) {
    // Saturation holds a start below 15 ms at sample 0 instead of wrapping. At 16000 Hz a start of
    // 1000 ms covers samples 15760 up to 17440.
    const unsigned __int128 from = sample_at(base::saturating_sub(n.start_ms, std::uint64_t{15}));
    const unsigned __int128 to = std::min<unsigned __int128>(
        sample_at(base::saturating_add(n.start_ms, std::uint64_t{90})), count);
    if (from >= count || to <= from) return true;
    double squares = 0.0;
    for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i)
      squares += static_cast<double>(samples[i]) * samples[i];
    const auto rms = static_cast<float>(
        std::sqrt(squares / static_cast<double>(static_cast<std::size_t>(to - from))));
    // Negating >= instead of writing < also removes a note whose RMS is NaN.
    return !(rms >= threshold);
  });
}

void gate_notes_by_take_energy(std::vector<DetectedNote>& notes, const pcm::AudioBuffer& take) {
  if (take.samples.empty() || take.sample_rate == 0) return;
  gate_notes_by_energy(notes, take.samples, take.sample_rate, energy_gate_threshold(take.samples));
}

}  // namespace grumbolt
