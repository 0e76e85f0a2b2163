/*
 * Converts between code points and UTF-8 and supplies the small text edits that chord parsing is
 * built on. The sign replacement, comparison and suffix helpers encode their character with
 * utf8_encode and then work on plain bytes. Helpers that return a view point into the caller's
 * text, which must outlive the result.
 */
#include "harmony/note_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "utf8.h"

namespace harmony {

std::string utf8_encode(char32_t ch) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, U8_MAX_LENGTH,
            static_cast<UChar32>(ch), error);
  // Surrogates and values above U+10FFFF set error. The empty result tells the callers below to
  // leave the text alone or report no match.
  if (error) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::vector<CodePoint> decode_utf8(std::string_view text) {
  std::vector<CodePoint> out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past at least one byte even when it makes c negative, so malformed input
    // cannot stall the loop.
    U8_NEXT(s, i, length, c);
    out.push_back({c, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)});
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0, end = 0;
  bool seen = false;
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // A malformed sequence has a negative c and counts as content, so it is kept rather than
    // trimmed.
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    if (!seen) begin = start;
    seen = true;
    end = i;
  }
  if (!seen) return text.substr(0, 0);
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string replace_accidental_signs(std::string_view text, char32_t sign, char ascii) {
  const std::string pattern = utf8_encode(sign);
  // An empty pattern would be found at the current position again and again, and the loop below
  // would not end.
  if (pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t found = text.find(pattern, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.push_back(ascii);
    at = found + pattern.size();
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

std::string replace_music_signs(std::string_view text) {
  return replace_accidental_signs(replace_accidental_signs(text, kSharpSign, '#'), kFlatSign, 'b');
}

bool text_equals_char(std::string_view text, char32_t ch) noexcept {
  const std::string encoded = utf8_encode(ch);
  return !encoded.empty() && text == encoded;
}

std::optional<std::string_view> strip_suffix_char(std::string_view text, char32_t ch) noexcept {
  const std::string encoded = utf8_encode(ch);
  if (encoded.empty() || !text.ends_with(encoded)) return std::nullopt;
  return text.substr(0, text.size() - encoded.size());
}

}  // namespace harmony
