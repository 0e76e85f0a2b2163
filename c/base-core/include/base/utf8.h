#pragma once
// UTF-8: the strict checks (well-formed sequences only: no overlong forms, no
// surrogates, no code points above U+10FFFF) and the one lossy decoder every text
// boundary uses, with the Unicode recommendation for replacement: each maximal
// subpart of an ill-formed sequence becomes one U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One step of decoding at s[i] (`i` below s.size()). A well-formed sequence gives
// its code point and length (1..4). Otherwise `valid` is false, the code point is
// U+FFFD and `length` covers the maximal subpart: the longest prefix that could
// still begin a well-formed sequence, at least one byte, so one bad byte never
// swallows the character after it.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8_step(std::string_view s, std::size_t i) noexcept;

// Length of the well-formed sequence starting at s[i] (1..4), or 0 when malformed
// or cut short. `i` must be below s.size().
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept;

bool is_valid_utf8(std::string_view s) noexcept;

// `s` as text: each maximal ill-formed subpart (a byte that starts no sequence, or
// a sequence cut short) becomes one U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view s);

// The code points of `s`, or nothing when it is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view s);

// Unicode's White_Space property.
bool is_white_space(char32_t c) noexcept;

// Unicode's Default_Ignorable_Code_Point property: the characters a text shows as
// nothing when it cannot act on them (byte-order mark, zero-width joiners, bidi
// marks, embeddings and isolates, variation selectors, soft hyphen, tags). A page
// that draws text glyph by glyph drops them: a bidi mark there only hides what
// the text says.
bool is_default_ignorable(char32_t c) noexcept;

// The text without Unicode White_Space at either end; an ill-formed sequence
// stops the trimming where it stands. [any thread]
std::string_view trim_white_space(std::string_view text) noexcept;

// Appends the UTF-8 form of `cp` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);

}  // namespace base
