#pragma once
// Frequencies (Hz) and fractional MIDI note numbers for a concert pitch A4 (the
// frequency of note 69).

#include <cstdint>
#include <expected>

#include "harmony/harmony_error.h"

namespace harmony {

// 69 + 12 (log2 hz - log2 a4); a frequency that is not finite and above 0 is
// InvalidPitch "frequency must be positive and finite". A4 is taken as given
// (see validate_a4). [any thread]
std::expected<double, HarmonyError> hz_to_midi(double a4, double hz);

// A4 itself for exactly 69, else 2^(log2 a4 + (midi - 69) / 12); a result that is
// not finite and above 0 (a NaN input included) is InvalidPitch "MIDI coordinate
// has no finite positive frequency". [any thread]
std::expected<double, HarmonyError> midi_to_hz(double a4, double midi);

// InvalidPitch "A4 needs a positive finite frequency" unless finite and above 0. [any thread]
std::expected<void, HarmonyError> validate_a4(double a4);

// InvalidPitch "MIDI note must be in 0..=127" for 128 and above. [any thread]
std::expected<void, HarmonyError> validate_midi_note(std::uint8_t note);

}  // namespace harmony
