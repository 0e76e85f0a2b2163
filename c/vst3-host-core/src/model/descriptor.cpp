/*
 * Converts class identifiers between their 16 bytes and 32 hexadecimal digits; the text that
 * formatting yields parses back to the same bytes.
 */
#include <cstring>

#include "vst3host/plugin_descriptor.h"

namespace vst3host {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Whitespace around the digits is dropped, but whitespace between them fails, since hex_value
// gives -1 for it. The error carries the text as it was passed in, untrimmed.
std::expected<ClassUid, Vst3HostError> parse_class_uid(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  const auto fail = [&] {
    return std::unexpected(Vst3HostError{Vst3HostError::InvalidUid{std::string(text)}});
  };
  if (s.size() != 32) return fail();
  ClassUid uid{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = hex_value(s[2 * i]);
    const int lo = hex_value(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return fail();
    // The first digit of a pair is the high half: "1f" gives 1 * 16 + 15 = 31.
    uid[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return uid;
}

std::string format_class_uid(const ClassUid& uid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(32);
  for (std::uint8_t b : uid) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 0x0F]);
  }
  return s;
}

std::string format_class_uid(const unsigned char (&cid)[16]) {
  ClassUid uid;
  std::memcpy(uid.data(), cid, 16);
  return format_class_uid(uid);
}

}  // namespace vst3host
