#include "base/utf8.h"

namespace base {

namespace {

// What a lead byte asks of the bytes after it: the sequence length (0: not a
// lead byte) and the allowed range of the second byte.
struct LeadRule {
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
};

LeadRule lead_rule(unsigned char b0) noexcept {
  LeadRule r;
  if (b0 < 0x80) {
    r.length = 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    r.length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    r.length = 3;
    if (b0 == 0xE0) r.lo = 0xA0;
    if (b0 == 0xED) r.hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    r.length = 4;
    if (b0 == 0xF0) r.lo = 0x90;
    if (b0 == 0xF4) r.hi = 0x8F;
  }
  return r;
}

// How many bytes from s[i] on follow the rule of s[i] before it breaks (the
// lead byte included, so at least 1).
std::size_t following_bytes(std::string_view s, std::size_t i, const LeadRule& r) noexcept {
  std::size_t n = 1;
  for (; n < r.length && i + n < s.size(); ++n) {
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < (n == 1 ? r.lo : 0x80) || b > (n == 1 ? r.hi : 0xBF)) break;
  }
  return n;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept {
  const LeadRule r = lead_rule(static_cast<unsigned char>(s[i]));
  if (r.length == 0) return 0;
  return following_bytes(s, i, r) == r.length ? r.length : 0;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n > 0) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      i += following_bytes(s, i, lead_rule(static_cast<unsigned char>(s[i])));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::u32string> decode_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return std::nullopt;
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(s[i]) & kLeadMask[n];
    for (std::size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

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

}  // namespace base
