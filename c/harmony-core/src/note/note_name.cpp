/*
 * Reads note letters and accidentals from UTF-8 text by code point, so the music signs count as
 * one character like "#" and "b". One parser takes a whole note name, the other only cuts the root
 * off a chord name; both fold the letter's case before testing it.
 */
#include "harmony/note_name.h"

#include <array>
#include <string>
#include <vector>

#include "harmony/note_text.h"
#include "utf8.h"

namespace harmony {

namespace {

constexpr std::int32_t ascii_upper(std::int32_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// Expects an upper-case letter; -1 marks everything else, since 0 is a valid result (C).
constexpr std::int32_t letter_pitch(std::int32_t letter) {
  switch (letter) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    case 'B':
      return 11;
    default:
      return -1;
  }
}

}  // namespace

std::expected<PitchClass, HarmonyError> parse_note_name(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  const auto refused = [&] {
    return std::unexpected(HarmonyError::invalid_root(std::string(text)));
  };
  if (trimmed.empty()) return refused();
  const std::vector<CodePoint> chars = decode_utf8(trimmed);
  if (chars.size() > 2) return refused();
  std::array<std::int32_t, 2> rewritten{ascii_upper(chars[0].value), 0};
  if (chars.size() == 2) {
    const std::int32_t c = chars[1].value;
    // A typed "b" folds to 'B' as well, so one test below covers all three flat spellings.
    rewritten[1] = c == static_cast<std::int32_t>(kFlatSign)    ? 'B'
                   : c == static_cast<std::int32_t>(kSharpSign) ? '#'
                                                                : ascii_upper(c);
  }
  const std::int32_t natural = letter_pitch(rewritten[0]);
  if (natural < 0) return refused();
  if (chars.size() == 1) return static_cast<PitchClass>(natural);
  // Only single accidentals; the table's spellings are exactly letter + '#' / 'B'.
  if (rewritten[1] == '#') return static_cast<PitchClass>((natural + 1) % 12);
  // Adding 11 lowers by a semitone without going negative: C flat is (0 + 11) % 12 = 11, the class
  // of B.
  if (rewritten[1] == 'B') return static_cast<PitchClass>((natural + 11) % 12);
  return refused();
}

std::expected<ChordRootSplit, HarmonyError> split_chord_root(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::unexpected(HarmonyError::invalid_chord_name(std::string(text)));
  // Only two code points matter here, and UTF-8 uses at most four bytes for each, so eight bytes
  // suffice however long the name is.
  const std::vector<CodePoint> chars =
      decode_utf8(trimmed.substr(0, std::min<std::size_t>(trimmed.size(), 8)));
  const std::int32_t first = ascii_upper(chars[0].value);
  if (first < 'A' || first > 'G') {
    return std::unexpected(HarmonyError::invalid_root(std::string(trimmed)));
  }
  // Lengths are in bytes, as substr needs; a music sign takes three, so "E♭m7" splits after byte
  // 4.
  std::size_t root_length = chars[0].length;
  if (chars.size() >= 2) {
    const std::int32_t c = chars[1].value;
    if (c == '#' || c == 'b' || c == 'B' || c == static_cast<std::int32_t>(kSharpSign) ||
        c == static_cast<std::int32_t>(kFlatSign)) {
      root_length += chars[1].length;
    }
  }
  return ChordRootSplit{trimmed.substr(0, root_length), trimmed.substr(root_length)};
}

// No case folding here: 'c' gives nothing, unlike in parse_note_name.
std::optional<PitchClass> natural_pitch_class(char letter) noexcept {
  const std::int32_t p = letter_pitch(letter);
  if (p < 0) return std::nullopt;
  return static_cast<PitchClass>(p);
}

}  // namespace harmony
