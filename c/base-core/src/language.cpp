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
