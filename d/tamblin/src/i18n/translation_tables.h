#pragma once
// The translated tables of the stem player's catalog, one file each. Every table
// holds the English table's keys in the English order (checked by the tests), so a
// key missing from a translation is a build or test failure, not a silent English
// fallback.

#include <cstddef>
#include <span>

#include "ostrel/i18n/catalog.h"

namespace tamblin {

inline constexpr std::size_t kTamblinWordCount = 223;

std::span<const ostrel::CatalogEntry> chinese_simplified_words();
std::span<const ostrel::CatalogEntry> chinese_traditional_words();
std::span<const ostrel::CatalogEntry> japanese_words();
std::span<const ostrel::CatalogEntry> korean_words();
std::span<const ostrel::CatalogEntry> german_words();
std::span<const ostrel::CatalogEntry> french_words();
std::span<const ostrel::CatalogEntry> spanish_words();
std::span<const ostrel::CatalogEntry> portuguese_words();
std::span<const ostrel::CatalogEntry> russian_words();

}  // namespace tamblin
