#pragma once
// Texts and values the bass editor shows for a note.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/language.h"

namespace grumbolt {

// Pitch (clamped to 0..127) as its name and octave: 60 -> "C4", 0 -> "C-1", 28 -> "E1".
std::string midi_note_name(std::int32_t pitch);
// Pitch (clamped to 0..127) in Hz, A4 = 440.
float midi_note_frequency(std::int32_t pitch) noexcept;
// The Chinese text for Simplified and Traditional Chinese, the English one otherwise.
std::string_view pick_en_or_zh(base::Language language, std::string_view english,
                               std::string_view chinese) noexcept;

}  // namespace grumbolt
