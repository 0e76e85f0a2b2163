/*
 * Translates render faults into instrument causes and keeps a transport clock as beats plus the
 * frames since the last fold.
 */
#include "synth/staged_block.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace synth {

InstrumentRenderCause instrument_cause(const RenderFaultCause& cause) noexcept {
  using K = InstrumentRenderCause::Kind;
  if (const auto* p = std::get_if<RenderFaultPhase>(&cause))
    return InstrumentRenderCause{K::Phase, static_cast<std::uint32_t>(p->error.index())};
  if (const auto* w = std::get_if<RenderFaultWavetablePreparation>(&cause))
    return InstrumentRenderCause{K::WavetablePreparation, w->code};
  return InstrumentRenderCause{K::NonfiniteSample};
}

// At tempo 120 and 48000 Hz, 24000 frames fold into 24000 * 120 / (60 * 48000) = 1 beat.
void fold_clock_frames(TransportRecord& clock) noexcept {
  clock.beats += static_cast<double>(clock.frame_position) * clock.tempo / (60.0 * clock.sample_rate);
  clock.frame_position = 0;
}

void advance_clock_frames(TransportRecord& clock, std::uint64_t n) noexcept {
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  // Compares with max - n because the sum itself would wrap; folding first keeps the elapsed time.
  if (clock.frame_position > max - n) {
    fold_clock_frames(clock);
    clock.frame_position = n;
    return;
  }
  clock.frame_position += n;
}

double clamped_clock_rate(float sample_rate) noexcept {
  // Needed before the clamp, which would let NaN through.
  if (!std::isfinite(sample_rate)) return 48000.0;
  return static_cast<double>(std::round(std::clamp(sample_rate, 8000.0f, 384000.0f)));
}

}  // namespace synth
