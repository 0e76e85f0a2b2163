#pragma once
// The translated tables of the editor catalog. Every table holds the English table's
// keys in the English order (checked by the tests), so a key missing from a
// translation is a test failure, not a silent English fallback.

#include <span>

#include "ostrel/i18n/catalog.h"

namespace ludmark::editor {

std::span<const ostrel::CatalogEntry> chinese_simplified_texts();
std::span<const ostrel::CatalogEntry> chinese_traditional_texts();
std::span<const ostrel::CatalogEntry> japanese_texts();
std::span<const ostrel::CatalogEntry> korean_texts();
std::span<const ostrel::CatalogEntry> german_texts();
std::span<const ostrel::CatalogEntry> french_texts();
std::span<const ostrel::CatalogEntry> spanish_texts();
std::span<const ostrel::CatalogEntry> portuguese_texts();
std::span<const ostrel::CatalogEntry> russian_texts();

// The nine tables in Language order.
std::span<const ostrel::CatalogTranslation> editor_translated_tables();

}  // namespace ludmark::editor
