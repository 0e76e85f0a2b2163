/*
 * Turns attack loudness into note velocities, relative to the take's own spread of levels. The
 * measured levels are matched to the notes by index, and the notes are changed in place.
 */
#include "grumbolt/service/transcribe/postprocess/velocities.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/saturate.h"
#include "grumbolt/service/transcribe/postprocess/evidence.h"
#include "spectrum/total_order.h"

namespace grumbolt {

void map_levels_to_velocities(std::span<DetectedNote> notes, std::span<const float> levels) {
  const std::size_t n = levels.size();
  if (n == 0) return;
  std::vector<float> sorted(levels.begin(), levels.end());
  // NaN levels break the ordering a sort needs from plain <, so a total order gives them a fixed
  // place.
  std::ranges::stable_sort(sorted,
                           [](float a, float b) { return spectrum::total_order_less(a, b); });
  const float p10 = sorted[(n - 1) * 10 / 100];
  const float p95 = sorted[(n - 1) * 95 / 100];
  const float floor = p10 - 1.5f;
  // The spread counts as at least 6, so a take of equal levels is not stretched over a tiny range:
  // they land at 1.5 / 8.5 of it and get velocity 50.
  const float top = floor + std::max(p95 - p10, 6.0f) + 2.5f;
  const float span = std::max(top - floor, 1.0f);
  for (std::size_t i = 0; i < std::min(notes.size(), n); ++i) {
    const float position = (levels[i] - floor) / span;
    // std::clamp passes NaN through, so a NaN level is set to 0 here and ends at velocity 34.
    const float unit = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
    const int v = base::saturating_round<int>(unit * 91.0f + 34.0f);
    notes[i].velocity = static_cast<std::uint8_t>(std::clamp(v, 28, 125));
  }
}

void assign_loudness_velocities(std::span<DetectedNote> notes, const pcm::AudioBuffer& take) {
  if (notes.empty() || take.samples.empty()) return;
  const pcm::AudioBuffer interleaved = take.to_interleaved();
  const std::uint64_t channels = std::max<std::uint64_t>(take.channels(), 1);
  const std::uint64_t rate = std::max<std::uint64_t>(take.sample_rate, 1);
  const auto levels = note_attack_level_db(interleaved.samples, channels, rate, notes);
  map_levels_to_velocities(notes, levels);
}

}  // namespace grumbolt
