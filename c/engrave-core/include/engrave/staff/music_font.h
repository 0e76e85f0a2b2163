#pragma once
// The score's music font (a SMuFL font, one em = four staff spaces) and its code
// points: the same bytes on screen and on PDF pages.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engrave {

// The embedded font file, in the program image for the whole run (never copied).
std::span<const std::uint8_t> music_font_bytes();
// The font's licence (the SIL Open Font License 1.1 text shipped with it), for notices.
std::string_view music_font_license();

inline constexpr char32_t kFlat = 0xE260;
inline constexpr char32_t kNatural = 0xE261;
inline constexpr char32_t kSharp = 0xE262;
inline constexpr char32_t kDoubleSharp = 0xE263;
inline constexpr char32_t kDoubleFlat = 0xE264;
inline constexpr char32_t kAugmentationDot = 0xE1E7;
inline constexpr char32_t kTimeSignatureZero = 0xE080;

// The accidental glyph of an alteration (beyond ±2 the double signs).
char32_t accidental_code(std::int8_t alteration);

// Every character c of `digits` becomes U+E080 + (c − 48), appended to `out` as UTF-8.
void time_signature_text(std::string_view digits, std::string& out);
// The decimal digits of a number as time-signature glyphs (0 gives one digit).
std::string time_signature_digits(std::uint8_t number);

}  // namespace engrave
