#include "vst3/abi/text.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstring>

namespace vst3::abi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;  // kReplacement when invalid
  std::size_t length;   // bytes consumed, at least 1
  bool valid;
};

// Decodes one character at text[i]. An invalid sequence consumes its maximal valid
// prefix (at least one byte), so one bad byte never swallows the next character.
Decoded decode_utf8(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t used = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + used >= text.size()) return {kReplacement, used, false};
    const auto b = static_cast<unsigned char>(text[i + used]);
    const unsigned char min = k == 0 ? lo : 0x80;
    const unsigned char max = k == 0 ? hi : 0xBF;
    if (b < min || b > max) return {kReplacement, used, false};
    cp = (cp << 6) | (b & 0x3F);
    ++used;
  }
  return {cp, used, true};
}


// Writes the UTF-16 units of `cp` into `units`; answers how many (1 or 2).
std::size_t encode_utf16(char32_t cp, char16_t units[2]) {
  if (cp < 0x10000) {
    units[0] = static_cast<char16_t>(cp);
    return 1;
  }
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
  std::memset(dst, 0, size);
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
}

void copy_to_string128(std::string_view text, TChar* dst, std::size_t units) {
  if (dst == nullptr || units == 0) return;
  std::fill(dst, dst + units, u'\0');
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text, i);
    i += d.length;
    char16_t buf[2];
    const std::size_t n = encode_utf16(d.code_point, buf);
    if (written + n >= units) break;
    for (std::size_t k = 0; k < n; ++k) dst[written++] = buf[k];
  }
}

std::string cstring_to_utf8(const char8* src, std::size_t size) {
  if (src == nullptr) return {};
  const std::size_t len = static_cast<std::size_t>(std::find(src, src + size, '\0') - src);
  const std::string_view raw(src, len);
  std::string out;
  out.reserve(len);
  for (std::size_t i = 0; i < raw.size();) {
    const Decoded d = decode_utf8(raw, i);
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
  if (end == src + units) return std::nullopt;
  std::string out;
  if (!utf16_to_utf8(src, static_cast<std::size_t>(end - src), true, out)) return std::nullopt;
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text, i);
    i += d.length;
    char16_t buf[2];
    out.append(buf, encode_utf16(d.code_point, buf));
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(text, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

}  // namespace vst3::abi
