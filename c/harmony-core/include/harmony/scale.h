#pragma once
// A scale: a tonic and the kind's interval set (semitones above the tonic). Pitch
// correction decides which notes are in tune from it; harmony voices step along it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "harmony/harmony_error.h"
#include "harmony/pitch_class.h"
#include "harmony/scale_mask.h"

namespace harmony {

struct Scale {
  PitchClass tonic = 0;
  ScaleKind kind = ScaleKind::Chromatic;
  std::uint16_t custom_mask = 0;  // bit i = i semitones above the tonic; Custom only

  // A custom kind on `tonic` from semitone values; duplicates merge. An empty
  // list or a value outside 0..=11 is InvalidScale "custom intervals must be in
  // 0..=11". The set need not hold 0. [any thread]
  static std::expected<Scale, HarmonyError> from_custom_intervals(
      PitchClass tonic, std::span<const std::int64_t> intervals);

  // The kind's 12-bit interval mask. [any thread]
  std::uint16_t interval_mask() const noexcept {
    return static_cast<std::uint16_t>(scale_mask(kind, custom_mask) & 0x0FFF);
  }
  // Whether (p - tonic) mod 12 is one of the intervals. [any thread]
  bool contains(PitchClass p) const noexcept;
  // `note` (a MIDI number) moved by `steps` scale degrees, or nothing when the
  // note is not in the scale or the result leaves 0..=127. [any thread]
  std::optional<std::uint8_t> transpose_by_degrees(std::uint8_t note,
                                                   std::int32_t steps) const noexcept;

  bool operator==(const Scale&) const = default;
};

}  // namespace harmony
