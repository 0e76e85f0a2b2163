/*
 * Decodes, checks, repairs, encodes and trims UTF-8, and classifies code points. decode_utf8_step
 * judges one sequence and says how many bytes to step over; validation, strict decoding and lossy
 * repair are loops that advance by that length. Strict decoding gives up at the first bad
 * sequence, while repair puts U+FFFD in its place and goes on.
 */
#include "base/utf8.h"

#include <algorithm>
#include <iterator>

namespace base {

// The caller must keep i below s.size(), since the first byte is read unchecked. The length is at
// least 1, also on failure, which is what makes the calling loops end.
Utf8Step decode_utf8_step(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot begin a sequence; 0xC0 and 0xC1 would give
    // overlong forms only.
    return {kReplacementCharacter, 1, false};
  }
  std::size_t used = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + used >= s.size()) return {kReplacementCharacter, used, false};
    const auto b = static_cast<unsigned char>(s[i + used]);
    // On failure `used` counts the lead and the continuations accepted so far, not the offending
    // byte, which is then decoded as a new start: E2 82 28 gives length 2 and leaves 28.
    if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF))
      return {kReplacementCharacter, used, false};
    // Each continuation adds six bits: C3 A9 starts with 3 and ends as (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
    ++used;
  }
  return {cp, used, true};
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept {
  const Utf8Step step = decode_utf8_step(s, i);
  return step.valid ? step.length : 0;
}

bool is_valid_utf8(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = decode_utf8_step(s, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::optional<std::u32string> decode_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = decode_utf8_step(s, i);
    if (!step.valid) return std::nullopt;
    out.push_back(step.code_point);
    i += step.length;
  }
  return out;
}

std::string utf8_lossy(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  // A stray byte grows into the three bytes of U+FFFD, so the result may outgrow this reservation;
  // the string then reallocates.
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = decode_utf8_step(s, i);
    if (step.valid) {
      out.append(s.substr(i, step.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    i += step.length;
  }
  return out;
}

// Surrogates and values above U+10FFFF are not checked for, so the caller must pass a scalar
// value. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_default_ignorable(char32_t c) noexcept {
  struct Range {
    char32_t first, last;
  };
  // DerivedCoreProperties.txt, Unicode 15.1, in code point order.
  static constexpr Range kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  // The binary search needs the ranges sorted and disjoint. For U+200A it stops at 200B..200F, the
  // first range that does not end below it, and the test of `first` then says no.
  const auto* it = std::partition_point(std::begin(kRanges), std::end(kRanges),
                                        [c](const Range& r) { return r.last < c; });
  return it != std::end(kRanges) && it->first <= c;
}

namespace {

// The scalar value of the well-formed sequence of `len` bytes at s[i].
char32_t scalar_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    case 3:
      return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    default:
      return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
             (b(3) & 0x3Fu);
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view s) noexcept {
  while (!s.empty()) {
    const std::size_t len = utf8_sequence_length(s, 0);
    // A length of 0 means an ill-formed sequence; trimming stops there and keeps the broken bytes.
    if (len == 0 || !is_white_space(scalar_at(s, 0, len))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // The last scalar starts at most three continuation bytes before the end.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const std::size_t len = utf8_sequence_length(s, start);
    // The sequence must end exactly at the end of the text. For a space followed by a stray 0x80,
    // the walk back lands on the space, whose length 1 does not reach the end, so nothing is cut.
    if (len == 0 || start + len != s.size() || !is_white_space(scalar_at(s, start, len))) break;
    s.remove_suffix(len);
  }
  return s;
}

}  // namespace base
