#pragma once
// The one velocity rule of notes and identified voices.

#include <cstdint>

namespace synth {

// A velocity as a MIDI value 0..127 (non-finite counts as 0, clamped to 0..1, half away
// from zero); 0 means a release.
std::uint8_t midi_velocity(float velocity) noexcept;

}  // namespace synth
