#pragma once
// The bass editor's compiled-in texts: the editor's language (Locale), the English
// table of every catalog key and the nine translated tables with the same keys in
// the same order, looked up through the kit's Catalog (the language's table, then
// English, then the key itself). The status texts are not catalog keys: they are
// English/Chinese pairs chosen with pick_en_or_zh.
//
// [any thread] Static read-only data.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ostrel/i18n/catalog.h"

namespace grumbolt {

// The editor's language. The numbering is the one the preferences file names (Spanish
// before French), unlike the kit's Language (French before Spanish).
enum class Locale : std::uint8_t { En, ZhHans, ZhHant, Ja, Ko, De, Es, Fr, Pt, Ru };
inline constexpr std::size_t kLocaleCount = 10;

base::Language locale_language(Locale locale) noexcept;
Locale language_locale(base::Language language) noexcept;
// The locale of a stored byte 0..9; nothing for any other byte.
std::optional<Locale> locale_from_byte(std::uint8_t byte) noexcept;
// "En", "ZhHans", … as the preferences file writes them, in value order.
std::span<const std::string_view> locale_names() noexcept;
// "English", "简体中文", …: shown as they stand in every language.
std::string_view locale_display_name(Locale locale) noexcept;

std::span<const ostrel::CatalogEntry> grumbolt_words_english();
// The translated tables, in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> grumbolt_word_translations();

// The editor's catalog in the locale's language.
ostrel::Catalog grumbolt_catalog(Locale locale);
// One key's text in the locale, else English, else the key.
std::string_view catalog_text(Locale locale, std::string_view key);
// The Chinese text for both Chinese locales, the English one otherwise.
std::string_view pick_en_or_zh(Locale locale, std::string_view english,
                               std::string_view chinese) noexcept;

}  // namespace grumbolt
