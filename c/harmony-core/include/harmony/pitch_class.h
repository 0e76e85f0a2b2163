#pragma once
// Pitch classes: 0 = C, 1 = C sharp / D flat, ... 11 = B; 12 = none (no bass).

#include <cstdint>
#include <string_view>

namespace harmony {

using PitchClass = std::uint8_t;
inline constexpr PitchClass kNoPitchClass = 12;

// Euclidean remainder by 12 (-1 gives 11). [any thread]
constexpr PitchClass pitch_class_of(std::int16_t semitones) noexcept {
  return static_cast<PitchClass>(((semitones % 12) + 12) % 12);
}

// p plus a signed offset, Euclidean remainder by 12. [any thread]
constexpr PitchClass transpose_pitch_class(PitchClass p, std::int8_t semitones) noexcept {
  return static_cast<PitchClass>((((static_cast<int>(p) + semitones) % 12) + 12) % 12);
}

// "C", "C#", ... "B": the default names of every chord label; "" for 12 or more. [any thread]
constexpr std::string_view sharp_note_name(PitchClass p) noexcept {
  constexpr std::string_view kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
  return p < 12 ? kNames[p] : std::string_view{};
}

}  // namespace harmony
