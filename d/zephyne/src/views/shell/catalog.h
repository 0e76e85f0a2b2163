#pragma once
// The drum editor's compiled-in texts: the English table of every catalog key, in the
// catalog's fixed order, and the nine translated tables with the same keys in the same
// order (written by the build from d/zephyne/texts), looked up through the kit's
// Catalog: the language's table, then English, then the key itself.
//
// [any thread] Static read-only data.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/i18n/catalog.h"

namespace zephyne {

inline constexpr std::size_t kZephyneWordCount = 200;

std::span<const ostrel::CatalogEntry> zephyne_words_english();
// The nine translated tables in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> zephyne_translated_tables();

ostrel::Catalog zephyne_catalog(base::Language language);
// One key's text in the language, else English, else the key.
std::string_view zephyne_text(base::Language language, std::string_view key);
// "1 hit selected" for one hit, "{n} hits selected" with the count otherwise.
std::string selected_hits_text(base::Language language, std::size_t count);

}  // namespace zephyne
