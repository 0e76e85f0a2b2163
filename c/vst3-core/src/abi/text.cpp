/*
 * Converts text between UTF-8 strings and the UTF-16 or fixed-size arrays a host passes in. The
 * two copy functions fill a caller's buffer, cut the text to fit and keep a terminator; the
 * reading functions stop at the first zero or at the given size. Conversions walk one code point
 * at a time, with the anonymous helpers handling surrogate pairs. Damaged UTF-16 becomes
 * replacement characters, except in the strict reader, which refuses it.
 */
#include "vst3/abi/text.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstring>

namespace vst3::abi {
namespace {

constexpr char32_t kReplacement = base::kReplacementCharacter;

// Writes the UTF-16 units of `cp` into `units`; answers how many (1 or 2).
std::size_t encode_utf16(char32_t cp, char16_t units[2]) {
  if (cp < 0x10000) {
    units[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // Code points above 0xFFFF split into two 10-bit halves: U+1F600 leaves v = 0xF600, giving
  // 0xD83D from the high bits and 0xDE00 from the low ones.
  const char32_t v = cp - 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

bool is_high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes `n` UTF-16 units; answers false at the first unpaired surrogate when strict.
bool utf16_to_utf8(const char16_t* src, std::size_t n, bool strict, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = src[i];
    // The i + 1 < n test must come before src[i + 1] is read; a high surrogate in the last unit
    // counts as unpaired.
    if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(src[i + 1])) {
      base::append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(src[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      if (strict) return false;
      base::append_utf8(out, kReplacement);
    } else {
      base::append_utf8(out, u);
    }
  }
  return true;
}

}  // namespace

void copy_to_cstring(std::string_view text, char8* dst, std::size_t size) {
  if (dst == nullptr || size == 0) return;
  // Clearing the whole array supplies the terminator, since at most size - 1 bytes are copied, and
  // leaves no old bytes behind the text.
  std::memset(dst, 0, size);
  std::size_t n = std::min(text.size(), size - 1);
  // A cut inside a multi-byte character would hand the host a broken sequence:
  // back off to the start of that character. Only continuation bytes (10xxxxxx)
  // move the cut, so ASCII texts keep exactly their bytes.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, text.data(), n);
}

std::size_t copy_to_string128(std::string_view text, TChar* dst, std::size_t units) {
  if (dst == nullptr || units == 0) return 0;
  std::fill(dst, dst + units, u'\0');
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step d = base::decode_utf8_step(text, i);
    i += d.length;
    char16_t buf[2];
    const std::size_t n = encode_utf16(d.code_point, buf);
    // Using >= keeps one unit free for the terminator, and a surrogate pair is written whole or
    // not at all: with units = 4 and 2 written, a pair stops the copy.
    if (written + n >= units) break;
    for (std::size_t k = 0; k < n; ++k) dst[written++] = buf[k];
  }
  return written;
}

std::string cstring_to_utf8(const char8* src, std::size_t size) {
  if (src == nullptr) return {};
  const std::size_t len = static_cast<std::size_t>(std::find(src, src + size, '\0') - src);
  const std::string_view raw(src, len);
  std::string out;
  out.reserve(len);
  for (std::size_t i = 0; i < raw.size();) {
    const base::Utf8Step d = base::decode_utf8_step(raw, i);
    base::append_utf8(out, d.code_point);
    i += d.length;
  }
  return out;
}

std::string string128_to_utf8(const TChar* src, std::size_t units) {
  if (src == nullptr) return {};
  const std::size_t len = static_cast<std::size_t>(std::find(src, src + units, u'\0') - src);
  std::string out;
  utf16_to_utf8(src, len, false, out);
  return out;
}

std::optional<std::string> string128_to_utf8_strict(const TChar* src, std::size_t units) {
  if (src == nullptr) return std::nullopt;
  const TChar* end = std::find(src, src + units, u'\0');
  // An array with no zero in it is refused here, whereas string128_to_utf8 accepts it and reads
  // all its units.
  if (end == src + units) return std::nullopt;
  std::string out;
  if (!utf16_to_utf8(src, static_cast<std::size_t>(end - src), true, out)) return std::nullopt;
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step d = base::decode_utf8_step(text, i);
    i += d.length;
    char16_t buf[2];
    out.append(buf, encode_utf16(d.code_point, buf));
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  return base::is_valid_utf8(text);
}

}  // namespace vst3::abi
