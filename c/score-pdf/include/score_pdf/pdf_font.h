#pragma once
// The text font of a score PDF: one font file cut down to the characters the score
// shows, embedded as a composite (Type0) font whose codes are the glyph ids of the
// embedded program (Identity-H), with widths and a ToUnicode map for copying.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score_pdf/pdf_object.h"

namespace score_pdf {

struct PdfGlyph {
  float advance = 0;           // em
  std::uint16_t glyph_id = 0;  // in the embedded program
  bool operator==(const PdfGlyph&) const = default;
};

// Which characters one face of a font file maps to a glyph.
struct FaceCoverage {
  std::vector<char32_t> covered;  // in the order asked
  bool is_cff = false;            // CFF outlines rather than TrueType
};

struct PdfFont {
  std::vector<std::uint8_t> program;  // bare "CFF " table, or the TrueType file
  std::string base_name;              // "ABCDEF+PostScriptName"
  std::array<float, 4> bbox{};        // xMin, yMin, xMax, yMax per 1000 em
  std::map<char32_t, PdfGlyph> glyphs;
  float ascent = 0, descent = 0, cap_height = 0;  // per 1000 em
  float notdef_advance = 0;                       // em
  bool is_cff = false;

  // Prepares the face at face_index of `bytes` for exactly `required` (any order);
  // nothing when the face is unusable or lacks a glyph for one of them.
  static std::optional<PdfFont> load(std::span<const std::uint8_t> bytes, int face_index,
                                     const std::vector<char32_t>& required);

  // The characters of `wanted` that the face at face_index has glyphs for; nothing when
  // the face cannot be opened or has neither outline table.
  static std::optional<FaceCoverage> coverage(std::span<const std::uint8_t> bytes, int face_index,
                                              std::span<const char32_t> wanted);

  // The Identity-H codes of a UTF-8 text: two bytes per character, high byte first;
  // nothing when the text is not UTF-8 or holds a character outside the font.
  std::optional<std::vector<std::uint8_t>> encode(std::string_view text) const;
  // The text's advance in em, characters outside the font counting as .notdef.
  float text_width(std::string_view text) const;
  // Adds the font file, FontDescriptor, CIDFont, ToUnicode and Type0 objects, in this
  // order; the reference of the Type0 font.
  PdfRef embed(PdfObjects& document) const;
};

// The characters a score needs: U+0020..U+007E and every printable character of the
// title and the labels (controls, DEL and default-ignorable characters never), in
// ascending order.
std::vector<char32_t> required_characters(std::string_view title,
                                          std::span<const std::string> labels);

// A text as a page draws it, glyph by glyph: ill-formed UTF-8 as U+FFFD, and the
// controls (U+0000..U+001F, U+007F..U+009F) and default-ignorable characters (a
// byte-order mark, bidi marks and overrides, joiners, variation selectors) left out.
std::string visible_text(std::string_view text);

// The character drawn for one a font lacks: U+FFFD, or "?" in a font without it.
inline constexpr char32_t kShownReplacement = 0xFFFD;
inline constexpr char32_t kShownReplacementFallback = U'?';

// The visible text with every character `font` lacks drawn as its replacement (nothing
// when the font has neither), so that the whole text can be encoded.
std::string shown_text(const PdfFont& font, std::string_view text);

// The score's text font from the process-wide text font file (face 0): the required
// characters it has, and the replacement for those it lacks (shown_text); nothing
// when there is no such file or it shows no replacement.
std::optional<PdfFont> load_text_font(std::string_view title, std::span<const std::string> labels);

// The ToUnicode CMap text of a font's characters.
std::string to_unicode_cmap(const PdfFont& font);

}  // namespace score_pdf
