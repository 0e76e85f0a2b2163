#pragma once
// Small text helpers shared by the note, key and chord parsers (UTF-8 text).

#include <optional>
#include <string>
#include <string_view>

namespace harmony {

inline constexpr char32_t kSharpSign = U'\u266F';
inline constexpr char32_t kFlatSign = U'\u266D';

// The text without Unicode white space at either end. [any thread]
std::string_view trim_white_space(std::string_view text) noexcept;

// A copy with every occurrence of `sign` replaced by the ASCII character `ascii`
// (used as (U+266F, '#') and (U+266D, 'b')). [any thread]
std::string replace_accidental_signs(std::string_view text, char32_t sign, char ascii);

// Both music signs replaced: U+266F by '#', U+266D by 'b'. [any thread]
std::string replace_music_signs(std::string_view text);

// Whether text is exactly the UTF-8 form of ch. [any thread]
bool text_equals_char(std::string_view text, char32_t ch) noexcept;

// text without ch at its end, or nothing when it does not end with ch. [any thread]
std::optional<std::string_view> strip_suffix_char(std::string_view text, char32_t ch) noexcept;

}  // namespace harmony
