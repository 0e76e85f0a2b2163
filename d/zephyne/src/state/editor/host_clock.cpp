/*
 * Derives a tempo and meter from the engine snapshot and builds an empty score from them.
 */
#include "state/editor/host_clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/saturate.h"

namespace zephyne::editor {

HostClock host_clock(const EngineSnapshot& snapshot) noexcept {
  HostClock clock;
  // A NaN or infinite tempo leaves the default of 120.
  if (std::isfinite(snapshot.tempo)) clock.tempo = static_cast<float>(snapshot.tempo);
  if (snapshot.time_signature.is_valid()) clock.meter = snapshot.time_signature;
  return clock;
}

onset::DrumScore host_blank_score(std::string title, const HostClock& clock, std::uint32_t bars) {
  onset::DrumScore score = onset::DrumScore::blank(std::move(title), clock.tempo, bars);
  if (clock.meter.is_valid()) score.timeSignature = clock.meter;
  const double bar_count = std::max<std::uint32_t>(bars, 1);
  // Computed after the meter is set; 4 bars of 2000 ms give 8000, and 0 bars count as one.
  score.durationMs = base::saturating_round<std::uint64_t>(bar_count * score.bar_ms());
  return score;
}

}  // namespace zephyne::editor
