#pragma once
// Strict UTF-8: well-formed sequences only (no overlong forms, no surrogates, no
// code points above U+10FFFF).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Length of the well-formed sequence starting at s[i] (1..4), or 0 when malformed
// or cut short. `i` must be below s.size().
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept;

bool is_valid_utf8(std::string_view s) noexcept;

// `s` as text: every maximal ill-formed piece (a byte that starts no sequence, or
// a sequence cut short) becomes one U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view s);

// The code points of `s`, or nothing when it is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view s);

// Appends the UTF-8 form of `cp` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);

}  // namespace base
