/*
 * Turns MIDI pitches into note names and frequencies, both after clamping to 0..127, and picks
 * between two label texts by language.
 */
#include "grumbolt/domain/note/labels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace grumbolt {

std::string midi_note_name(std::int32_t pitch) {
  static constexpr std::array<std::string_view, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                              "F#", "G",  "G#", "A",  "A#", "B"};
  const std::int32_t p = std::clamp(pitch, 0, 127);
  std::string text(kNames[static_cast<std::size_t>(p % 12)]);
  // Octaves start at -1: pitch 60 gives 60 / 12 - 1 = 4, so "C4".
  text += std::to_string(p / 12 - 1);
  return text;
}

float midi_note_frequency(std::int32_t pitch) noexcept {
  const std::int32_t p = std::clamp(pitch, 0, 127);
  // Pitch 69 gives exponent 0 and so 440 Hz; 81 gives 880.
  return 440.0f * std::exp2(static_cast<float>(p - 69) / 12.0f);
}

std::string_view pick_en_or_zh(base::Language language, std::string_view english,
                               std::string_view chinese) noexcept {
  const auto value = language.value();
  return value == base::Language::ChineseSimplified || value == base::Language::ChineseTraditional
             ? chinese
             : english;
}

}  // namespace grumbolt
