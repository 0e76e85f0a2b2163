#pragma once
// Text boundaries by ICU on UTF-8 byte offsets: graphemes (what the cursor steps
// over), words (what Ctrl+arrow jumps to) and line-break opportunities.
//
// [any thread] Each call is independent.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// The text with each maximal invalid UTF-8 subpart replaced by one U+FFFD (the
// base library's decoder, shared with every other text boundary).
std::string sanitize_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

// The text in capitals by Unicode's full case mapping, language-neutral ("straße" becomes
// "STRASSE"); invalid UTF-8 is sanitised first.
std::string to_upper(std::string_view text);
// The same in small letters ("ZLIB" becomes "zlib", "Ä" becomes "ä").
std::string to_lower(std::string_view text);

// Grapheme boundaries of valid UTF-8: 0, ..., text.size().
std::vector<std::uint32_t> grapheme_boundaries(std::string_view text);
// Offsets where a line may break (before the byte), excluding 0, including the end.
std::vector<std::uint32_t> line_break_opportunities(std::string_view text);

// The next or previous grapheme boundary from `byte` (clamped to the text).
std::uint32_t next_grapheme(std::string_view text, std::uint32_t byte);
std::uint32_t prev_grapheme(std::string_view text, std::uint32_t byte);
// The end of the next word after `byte`, the start of the word before it.
std::uint32_t next_word_end(std::string_view text, std::uint32_t byte);
std::uint32_t prev_word_start(std::string_view text, std::uint32_t byte);
// The word segment holding the byte (a word, or a run of spaces or punctuation), as
// [begin, end); at the text's end the last segment. Empty text: (0, 0).
std::pair<std::uint32_t, std::uint32_t> word_range_at(std::string_view text, std::uint32_t byte);

}  // namespace ui
