#pragma once
// The voice's musical clock as the epochs read and step it, shared by the epoch roads in
// their files. Inlined: every epoch takes the view and advances the clock, which most
// voices don't. Internal to the runtime.

#include "synth/modular_voice.h"
#include "synth/voice_pitch.h"

namespace synth {

[[gnu::always_inline]] inline MusicalClockTransport ModularVoice::clock_view() const noexcept {
  return MusicalClockTransport{transport_.frame_position, transport_.beat_position,
                               transport_.tempo, transport_.internal_rate, transport_.playing != 0};
}

[[gnu::always_inline]] inline void ModularVoice::advance_clock() noexcept {
  if (!advances_clock_ || transport_.playing == 0) return;
  MusicalClockTransport t = clock_view();
  advance_voice_clock(t);
  transport_.frame_position = t.sample_offset;
  transport_.beat_position = t.position_quarters;
}

}  // namespace synth
