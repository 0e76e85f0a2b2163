/*
 * Converts between frequencies and fractional MIDI note numbers relative to the tuning frequency
 * a4, and validates tunings and notes. The conversions expect an a4 that validate_a4 accepts.
 */
#include "harmony/midi_pitch.h"

#include <cmath>

namespace harmony {

std::expected<double, HarmonyError> hz_to_midi(double a4, double hz) {
  if (!(std::isfinite(hz) && hz > 0.0)) {
    return std::unexpected(HarmonyError::invalid_pitch("frequency must be positive and finite"));
  }
  // With a4 at 440, 880 Hz lies one octave up: 69 + 12 * 1 = 81.
  return 69.0 + 12.0 * (std::log2(hz) - std::log2(a4));
}

std::expected<double, HarmonyError> midi_to_hz(double a4, double midi) {
  // Exactly A4 for note 69, which the power form could miss by an ulp.
  const double hz = midi == 69.0 ? a4 : std::exp2(std::log2(a4) + (midi - 69.0) / 12.0);
  // Extreme coordinates can overflow to infinity or underflow to zero, and NaN fails here too.
  if (!(std::isfinite(hz) && hz > 0.0)) {
    return std::unexpected(
        HarmonyError::invalid_pitch("MIDI coordinate has no finite positive frequency"));
  }
  return hz;
}

std::expected<void, HarmonyError> validate_a4(double a4) {
  if (!(std::isfinite(a4) && a4 > 0.0)) {
    return std::unexpected(HarmonyError::invalid_pitch("A4 needs a positive finite frequency"));
  }
  return {};
}

std::expected<void, HarmonyError> validate_midi_note(std::uint8_t note) {
  if (note >= 128)
    return std::unexpected(HarmonyError::invalid_pitch("MIDI note must be in 0..=127"));
  return {};
}

}  // namespace harmony
