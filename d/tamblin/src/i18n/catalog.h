#pragma once
// The stem player's compiled-in texts: one English table of every key its editor
// shows and one table per further language, each with the same keys in the same
// order. Lookups go through the kit's Catalog (the language's table, then English,
// then the key itself), so a missing translation reads English.
//
// [any thread] Static read-only data.

#include <span>
#include <string_view>

#include "ostrel/i18n/catalog.h"

namespace tamblin {

std::span<const ostrel::CatalogEntry> tamblin_words_english();
// The nine translated tables, in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> tamblin_word_translations();

// The product catalog in `language`.
ostrel::Catalog tamblin_catalog(ostrel::Language language);
// One key's text in `language`, else English, else the key.
std::string_view tamblin_text(ostrel::Language language, std::string_view key);

}  // namespace tamblin
