/*
 * Exposes the music font and its license as views that copy nothing, and turns accidentals and
 * time signature numbers into the font's characters. Numbers are written out in decimal first,
 * then each digit is mapped to its glyph and appended as UTF-8.
 */
#include "engrave/staff/music_font.h"

#include <cstddef>

#include "base/utf8.h"

std::span<const std::byte> engrave_music_font_otf() noexcept;
std::span<const std::byte> engrave_music_font_license() noexcept;

namespace engrave {

std::span<const std::uint8_t> music_font_bytes() {
  const std::span<const std::byte> bytes = engrave_music_font_otf();
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::string_view music_font_license() {
  const std::span<const std::byte> text = engrave_music_font_license();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// Larger alterations are clamped, so -3 still gives the double flat. Zero gives the natural sign.
char32_t accidental_code(std::int8_t alteration) {
  if (alteration <= -2) return kDoubleFlat;
  if (alteration >= 2) return kDoubleSharp;
  return alteration < 0 ? kFlat : alteration == 0 ? kNatural : kSharp;
}

void time_signature_text(std::string_view digits, std::string& out) {
  for (const char c : digits) {
    // Expects ASCII digits: '3' is 51, which yields kTimeSignatureZero + 3.
    base::append_utf8(
        out, static_cast<char32_t>(static_cast<std::int32_t>(kTimeSignatureZero) +
                                   static_cast<std::int32_t>(static_cast<unsigned char>(c)) - 48));
  }
}

std::string time_signature_digits(std::uint8_t number) {
  std::string out;
  time_signature_text(std::to_string(number), out);
  return out;
}

}  // namespace engrave
