#pragma once
// Milliseconds and beats at a tempo, for engines that keep their times in ms and
// hand musical positions to the host side in beats. The tempo is taken as the
// transport takes it: 20..300 BPM, 120 when not finite. [any thread]

#include <cstdint>

namespace vst3 {

struct BeatTime {
  double beats = 0.0;             // quarter-note beats
  double beats_per_second = 0.0;  // tempo / 60
};

// ms / 1000 x tempo / 60 beats.
BeatTime ms_to_beats(double ms, double tempo) noexcept;

// round(beats x 60000 / tempo) ms, halves away from zero, at least 0; non-finite
// beats give 0 and too many saturate.
std::uint64_t beats_to_ms(double beats, double tempo) noexcept;

}  // namespace vst3
