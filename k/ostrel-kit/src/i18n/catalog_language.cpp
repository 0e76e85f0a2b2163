// Catalog lookup, the kit word catalog's lookup, and language-dependent numbers.

#include <charconv>

#include "base/ascii.h"
#include "ostrel/i18n/catalog.h"

namespace ostrel {
namespace {

const CatalogEntry* find_entry(std::span<const CatalogEntry> table, std::string_view key) {
  for (const CatalogEntry& e : table)
    if (e.key == key) return &e;
  return nullptr;
}

std::string_view lookup(std::span<const CatalogEntry> english,
                        std::span<const CatalogTranslation> translations, Language language,
                        std::string_view key) {
  if (language != Language::English) {
    for (const CatalogTranslation& t : translations) {
      if (t.language != language) continue;
      if (const CatalogEntry* e = find_entry(t.entries, key)) return e->text;
      break;  // only the language's first table is searched
    }
  }
  if (const CatalogEntry* e = find_entry(english, key)) return e->text;
  return key;
}

// The languages that write a decimal comma (de, fr, es, pt, ru).
bool writes_decimal_comma(Language language) {
  return language.index() >= Language::German;
}

// A decimal floating-point number and nothing else: an optional sign, then "inf",
// "infinity" or "nan" in any case, or digits with an optional fraction (at least one
// digit in all) and an optional exponent.
bool is_plain_number(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (base::ascii_iequals(s, "inf") || base::ascii_iequals(s, "infinity") ||
      base::ascii_iequals(s, "nan"))
    return true;
  const auto digits = [&](std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  std::size_t i = 0;
  std::size_t count = digits(i);
  if (i < s.size() && s[i] == '.') {
    ++i;
    count += digits(i);
  }
  if (count == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits(i) == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::string_view Catalog::text(std::string_view key) const {
  return lookup(english, translations, language, key);
}

Catalog kit_catalog(Language language) {
  return Catalog{kit_words_english(), kit_word_translations(), language};
}

std::string_view kit_text(Language language, std::string_view key) {
  return lookup(kit_words_english(), kit_word_translations(), language, key);
}

std::string localize_decimal_separator(Language language, std::string text) {
  if (!writes_decimal_comma(language)) return text;
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text;
  std::string_view number = text;
  constexpr std::string_view kMinusSign = "\u2212";
  if (number.starts_with(kMinusSign)) number.remove_prefix(kMinusSign.size());
  if (is_plain_number(number)) text[point] = ',';
  return text;
}

char decimal_separator(Language language) {
  return writes_decimal_comma(language) ? ',' : '.';
}

std::string format_percent(Language language, std::uint32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  std::string out(digits, end);
  const bool spaced = language == Language::German || language == Language::French ||
                      language == Language::Spanish || language == Language::Russian;
  out += spaced ? "\u00A0%" : "%";
  return out;
}

}  // namespace ostrel
