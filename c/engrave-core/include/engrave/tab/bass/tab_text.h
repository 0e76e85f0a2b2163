#pragma once
// The text of a tablature PDF: what the standard Type 1 fonts can show through
// WinAnsiEncoding, Helvetica's widths, the Info title string, and the system font
// that stands in for text outside WinAnsi (Chinese titles and chord names).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score_pdf/pdf_font.h"
#include "score_pdf/pdf_object.h"

namespace engrave::tab {

// True when every character of the UTF-8 text has a WinAnsiEncoding code (an empty
// text has); invalid UTF-8 never has.
bool is_winansi_text(std::string_view text);
// The WinAnsi bytes of the text, "?" for a character without a code.
std::string encode_winansi(std::string_view text);
// The advance of the text in Helvetica, in em.
float helvetica_text_width(std::string_view text);
// A literal string when every byte is ASCII, else FE FF and UTF-16BE as a hex string.
score_pdf::PdfObject pdf_text_string(std::string_view text);

// The Windows candidates, in order of preference.
std::vector<std::filesystem::path> windows_fallback_font_paths();
// The candidates searched on this system, in order of preference: the Windows list on
// Windows, else the Debian Chinese fonts (WenQuanYi Micro Hei, Zen Hei, AR PL UMing,
// Droid Sans Fallback).
std::vector<std::filesystem::path> fallback_font_paths();

// The first TrueType face, in file then face order, that covers every needed
// character, else the one covering most (the earlier file on a tie), cut down to the
// characters it covers. Unreadable files and faces, CFF faces and failed embeddings
// are passed over. [any thread, blocking I/O]
std::optional<score_pdf::PdfFont> find_fallback_font(std::span<const char32_t> needed,
                                                     std::span<const std::filesystem::path> paths);

struct EncodedText {
  bool fallback = false;  // glyph codes of the fallback font, else WinAnsi bytes
  std::vector<std::uint8_t> bytes;
};
// WinAnsi bytes unless the text needs and has the fallback font; then two bytes per
// character, the glyph code high byte first, 0 for a character the font lacks.
EncodedText encode_pdf_text(const score_pdf::PdfFont* fallback, std::string_view text);
// The width in points of a text written with the fallback font; nothing when it is
// written in a Type 1 font.
std::optional<float> fallback_text_width(const score_pdf::PdfFont* fallback, std::string_view text,
                                         float size);

}  // namespace engrave::tab
