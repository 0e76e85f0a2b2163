/*
 * Converts between milliseconds and beats at a sanitised tempo: 500 ms at 120 is 1 beat, paired
 * with 2 beats per second, and 1.5 beats are 750 ms.
 */
#include "vst3/beat_time.h"

#include <cmath>

#include "base/saturate.h"
#include "vst3/transport.h"

namespace vst3 {

BeatTime ms_to_beats(double ms, double tempo) noexcept {
  const double t = TransportSnapshot::sanitized_tempo(tempo);
  return {ms / 1000.0 * t / 60.0, t / 60.0};
}

std::uint64_t beats_to_ms(double beats, double tempo) noexcept {
  // Non-finite beats give 0, as negative ones do below, because the result is unsigned.
  if (!std::isfinite(beats)) return 0;
  const double t = TransportSnapshot::sanitized_tempo(tempo);
  const double ms = beats * 60000.0 / t;
  return ms <= 0.0 ? 0 : base::saturating_round<std::uint64_t>(ms);
}

}  // namespace vst3
