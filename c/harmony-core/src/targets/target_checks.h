/*
 * Both checks return an error instead of clamping, with 0 and 127 themselves accepted.
 */
#pragma once
// The range checks shared by single-pitch targets and melody resolution.

#include <expected>

#include "harmony/harmony_error.h"

namespace harmony::detail {

inline std::expected<void, HarmonyError> check_max_shift(double shift) {
  // A negated range test, because NaN fails both comparisons and so is refused; a plain
  // out-of-range test would let it through.
  if (!(shift >= 0.0 && shift <= 127.0)) {
    return std::unexpected(
        HarmonyError::invalid_targets("maximum shift must be in 0..=127 semitones"));
  }
  return {};
}

inline std::expected<void, HarmonyError> check_melody_pitch(double pitch) {
  if (!(pitch >= 0.0 && pitch <= 127.0)) {
    return std::unexpected(HarmonyError::invalid_pitch("melody pitch must be in MIDI range"));
  }
  return {};
}

}  // namespace harmony::detail
