// Language codes, names and locale-name parsing.

#include "base/language.h"

#include <array>
#include <ostream>

#include "base/ascii.h"
#include "base/utf8.h"

namespace base {
namespace {

constexpr std::array<std::string_view, Language::kCount> kCodes = {
    "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"};
constexpr std::array<std::string_view, Language::kCount> kNames = {
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский"};

// Unicode's White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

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

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    const std::size_t len = utf8_sequence_length(s, 0);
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
    if (len == 0 || start + len != s.size() || !is_white_space(scalar_at(s, start, len))) break;
    s.remove_suffix(len);
  }
  return s;
}

constexpr bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// At most this many leading pieces are ever examined: the language, up to three
// extended-language pieces and the script or region after them.
constexpr std::size_t kExamined = 5;

// Chinese: the script or region after the language (and after up to three
// three-letter extended-language pieces such as "yue") decides the variety.
std::optional<Language> chinese(const std::array<std::string_view, kExamined>& pieces,
                                std::size_t n) {
  const auto three_letters = [](std::string_view p) {
    return p.size() == 3 && is_letter(p[0]) && is_letter(p[1]) && is_letter(p[2]);
  };
  std::size_t i = 1;
  while (i <= 3 && i < n && three_letters(pieces[i])) ++i;
  if (i >= n) return Language::ChineseSimplified;
  const std::string_view p = pieces[i];
  if (p.size() == 2)
    return (p == "tw" || p == "hk" || p == "mo") ? Language::ChineseTraditional
                                                 : Language::ChineseSimplified;
  if (p.size() == 4) {
    if (p == "hans") return Language::ChineseSimplified;
    if (p == "hant") return Language::ChineseTraditional;
    for (char c : p)
      if (is_digit(c)) return Language::ChineseSimplified;
    return std::nullopt;  // another script (Latin, Cyrillic …)
  }
  return Language::ChineseSimplified;
}

}  // namespace

std::optional<Language> Language::from_locale(std::string_view text) noexcept {
  std::string_view s = trim_white_space(text);
  s = trim_white_space(s.substr(0, std::min(s.find('.'), s.find('@'))));
  if (s == "c" || s == "C" || ascii_iequals(s, "posix")) return English;

  // Every piece must be 1 to 8 ASCII letters or digits ("_" separates like "-"; an
  // empty piece fails); the examined ones are kept lower-cased.
  char folded[kExamined * 9];
  std::array<std::string_view, kExamined> pieces{};
  std::size_t n = 0, start = 0, length = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != '-' && s[i] != '_') {
      const char c = ascii_lower(s[i]);
      if (!is_letter(c) && !is_digit(c)) return std::nullopt;
      if (++length > 8) return std::nullopt;
      if (n < kExamined) folded[i] = c;
      continue;
    }
    if (length == 0) return std::nullopt;
    if (n < kExamined) pieces[n] = std::string_view(folded + start, length);
    ++n;
    start = i + 1;
    length = 0;
  }
  if (n == 0 || pieces[0].size() != 2) return std::nullopt;
  const std::string_view first = pieces[0];
  if (first == "zh") return chinese(pieces, n);
  constexpr std::pair<std::string_view, Value> kPlain[] = {
      {"en", English}, {"ja", Japanese}, {"ko", Korean},     {"de", German},
      {"fr", French},  {"es", Spanish},  {"pt", Portuguese}, {"ru", Russian}};
  for (const auto& [code, value] : kPlain)
    if (first == code) return value;
  return std::nullopt;
}

std::string_view Language::code() const noexcept {
  return kCodes[index() < kCount ? index() : 0];
}

std::string_view Language::name() const noexcept {
  return kNames[index() < kCount ? index() : 0];
}

std::ostream& operator<<(std::ostream& os, Language language) {
  return os << language.code();
}

}  // namespace base
