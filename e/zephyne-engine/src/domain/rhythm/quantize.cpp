/*
 * Pulls the start and duration of each hit towards an even grid within the beat, by a strength
 * from 0 (unchanged) to 1 (fully on the grid). The work is done on a copy, so the caller's score
 * stays as it was. The outer function turns a named grid into steps per beat and an error code
 * into text.
 */
#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "zephyne/domain/rhythm.h"

namespace zephyne {

std::string_view error_text(QuantizeError error) noexcept {
  switch (error) {
    case QuantizeError::subdivisions_out_of_range:
      return "quantization subdivisions must be between 1 and 16";
  }
  return "quantization failed";
}

std::expected<onset::DrumScore, QuantizeError> quantized(const onset::DrumScore& score,
                                                         std::uint8_t subdivisions,
                                                         float strength) {
  if (subdivisions == 0 || subdivisions > 16)
    return std::unexpected(QuantizeError::subdivisions_out_of_range);
  // The finite test comes first because a NaN would pass through the clamp.
  const double s = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 1.0;
  const double step = score.ms_per_beat() / static_cast<double>(subdivisions);
  onset::DrumScore out = score;
  for (onset::DrumScoreEvent& e : out.events) {
    const double t = static_cast<double>(e.timestampMs);
    const double d = static_cast<double>(e.durationMs);
    const double t_grid = std::round(t / step) * step;
    // A duration never snaps to zero steps. With steps of 125 ms and strength 0.4, a start of 140
    // moves to 134 and a duration of 20 grows to 62.
    const double d_grid = std::max(std::round(d / step), 1.0) * step;
    e.timestampMs = base::saturating_round<std::uint64_t>(std::max((t_grid - t) * s + t, 0.0));
    e.durationMs = base::saturating_round<std::uint64_t>(std::max((d_grid - d) * s + d, 1.0));
  }
  // Moved and lengthened hits can shift the end of the score, so this has to follow the loop.
  out.normalize();
  return out;
}

std::expected<onset::DrumScore, std::string> quantize_score(const onset::DrumScore& score,
                                                            QuantizeGrid grid, float strength) {
  auto result = quantized(score, steps_per_beat(grid), strength);
  if (!result) return std::unexpected(std::string(error_text(result.error())));
  return std::move(*result);
}

}  // namespace zephyne
